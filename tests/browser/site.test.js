// The published archive in a real browser: pelda-site publishes the sample
// issue and the issue of tests, a local server serves the site to Debian's
// Chromium, and
// - an article's text area is, pixel for pixel, what the reader's headless
//   `shot` shows of the same rows (status line and mouse cell left out), at
//   1x and at 2x;
// - every page reached from the index loads without a console error, every
//   link and picture on it resolves;
// - back buttons step back through the browser's history;
// - the text is real text: found by the browser's search, copied as typed.
// Environment: PELDA_BUILD (the build folder), PELDA_SOURCE (the sources).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from './lib/chromium.js';
import { decodePng, pixel } from './lib/png.js';
import { serveDirectory } from './lib/server.js';

const build = process.env.PELDA_BUILD;
const source = process.env.PELDA_SOURCE;
assert.ok(build && source, 'PELDA_BUILD and PELDA_SOURCE must name the build and source folders');

const cell = { width: 8, height: 16 };
const work = mkdtempSync(path.join(os.tmpdir(), 'pelda-site-browser-'));
const sampleIssue = path.join(build, 'samples', 'pelda.001');
const testIssue = path.join(work, 'pelda.077');
let server;
let browser;

before(async () => {
  execFileSync('bash', [path.join(source, 'tests/site/make-test-issue.sh'), build, testIssue]);
  execFileSync(path.join(build, 'tools/pelda-site'), ['-o', path.join(work, 'site'), sampleIssue, testIssue], {
    stdio: 'pipe',
  });
  server = await serveDirectory(path.join(work, 'site'));
  browser = await launchChromium({ args: ['--force-color-profile=srgb', '--hide-scrollbars'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (!process.env.KEEP) rmSync(work, { recursive: true, force: true });
});

// --- The reader -----------------------------------------------------------------

// Runs the reader headless on an issue with a script; returns the shot and
// the text cells it wrote last. The issue is opened by its bare name: the
// reader takes any word with a hyphen for an option.
function readerShot(issue, lines, args) {
  const dir = mkdtempSync(path.join(work, 'reader-'));
  const script = path.join(dir, 'script.txt');
  writeFileSync(script, [...lines, 'shot shot.png', 'cells cells.txt', 'quit', ''].join('\n'));
  copyFileSync(issue, path.join(dir, path.basename(issue)));
  execFileSync(path.join(build, 'pelda'), [path.basename(issue), '-nomidas', ...args], {
    cwd: dir,
    env: { ...process.env, PELDA_VIDEO: 'headless', PELDA_SCRIPT: script },
    stdio: 'pipe',
  });
  return {
    image: decodePng(readFileSync(path.join(dir, 'shot.png'))),
    cells: readFileSync(path.join(dir, 'cells.txt'), 'utf8').split('\n'),
  };
}

// --- The page -------------------------------------------------------------------

// An odd width: the screen is centred, and must still start on a whole pixel.
async function openPage(url, { scale = 1, reducedMotion = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 801, height: 1000, deviceScaleFactor: scale });
  if (reducedMotion) await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// The rows of the page's screen as text, and where the screen stands.
async function screenOf(page) {
  return page.$eval('pre.screen', (pre) => {
    const box = pre.getBoundingClientRect();
    return { x: box.x + window.scrollX, y: box.y + window.scrollY, rows: pre.innerText.split('\n') };
  });
}

// The screen row the reader shows first: the page row whose text is that of
// the reader's first screen row (and the next ones).
function firstShownRow(pageRows, readerRows, count) {
  const same = (a, b) => a.trimEnd() === b.trimEnd();
  for (let top = 0; top < pageRows.length; ++top) {
    let all = true;
    for (let r = 0; r < count && top + r < pageRows.length && all; ++r) all = same(pageRows[top + r], readerRows[r]);
    if (all) return top;
  }
  return -1;
}

// The colour most of a cell's pixels have: its background.
function backgroundOfCell(image, column, row) {
  const counts = new Map();
  for (let y = 0; y < cell.height; ++y)
    for (let x = 0; x < cell.width; ++x) {
      const key = pixel(image, column * cell.width + x, row * cell.height + y).join(',');
      counts.set(key, (counts.get(key) || 0) + 1);
    }
  return [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
}

// Compares the page's rows top..top+rows-1 with the reader's screen rows
// 0..rows-1, leaving out one cell (the mouse). Returns the differing pixels.
async function compareWithReader(page, shot, top, rows, skipCell, scale) {
  const screen = await screenOf(page);
  const clip = { x: screen.x, y: screen.y + top * cell.height, width: 80 * cell.width, height: rows * cell.height };
  const image = decodePng(await page.screenshot({ clip, type: 'png', captureBeyondViewport: true }));
  assert.equal(image.width, clip.width * scale);
  assert.equal(image.height, clip.height * scale);
  let differing = 0;
  const examples = [];
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      const sx = Math.floor(x / scale), sy = Math.floor(y / scale);
      if (skipCell && Math.floor(sx / cell.width) === skipCell.column && Math.floor(sy / cell.height) === skipCell.row)
        continue;
      const a = pixel(image, x, y), b = pixel(shot.image, sx, sy);
      if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) {
        if (examples.length < 5) examples.push(`(${x},${y}) page ${a} reader ${b}`);
        ++differing;
      }
    }
  }
  return { differing, examples };
}

// The reader pulses the button colour; the shot caught it at one level. The
// page, with motion reduced, shows buttons in the colour given here.
async function matchButtonColour(page, shot, top, rows) {
  const link = await page.evaluate(
    (top, rows, cellHeight) => {
      const pre = document.querySelector('pre.screen');
      const origin = pre.getBoundingClientRect();
      for (const span of pre.querySelectorAll('.b5')) {
        const r = span.getBoundingClientRect();
        const row = Math.round((r.y - origin.y) / cellHeight);
        if (row >= top && row < top + rows) return { column: Math.round((r.x - origin.x) / 8), row: row - top };
      }
      return null;
    },
    top,
    rows,
    cell.height,
  );
  if (!link) return;
  const colour = backgroundOfCell(shot.image, link.column, link.row);
  await page.addStyleTag({
    content: `.b5 { background-color: rgb(${colour}) !important } .f5 { color: rgb(${colour}) !important }`,
  });
}

// Where a button of the page stands on the reader's screen (the page's
// first rows are the reader's first rows).
async function buttonCell(url, href) {
  const page = await openPage(url);
  const at = await page.evaluate((href) => {
    const pre = document.querySelector('pre.screen');
    const origin = pre.getBoundingClientRect();
    const r = pre.querySelector(`a[href="${href}"]`).getBoundingClientRect();
    return { column: Math.round((r.x - origin.x) / 8), row: Math.round((r.y - origin.y) / 16) };
  }, href);
  await page.close();
  return at;
}

describe('article pages look like the reader screen', () => {
  // Each case: an issue, the page, the reader's steps to reach it, its options.
  const mouse = { column: 79, row: 12 };
  const cases = [
    { name: 'sample issue, contents', issue: () => sampleIssue, page: 'pelda.001/begin.html', via: null, args: [], rows: 29 },
    {
      name: 'sample issue, long article after Page Down',
      issue: () => sampleIssue,
      page: 'pelda.001/dlouhy.html',
      via: { from: 'pelda.001/begin.html', href: 'dlouhy.html', keys: ['PgDn'] },
      args: [],
      rows: 29,
    },
    { name: 'issue of tests, every character (80x25, copy driver)', issue: () => testIssue, page: 'pelda.077/begin.html', via: null, args: ['-stdmode'], rows: 24 },
    {
      name: 'issue of tests, every colour',
      issue: () => testIssue,
      page: 'pelda.077/barvy.html',
      via: { from: 'pelda.077/begin.html', href: 'barvy.html', keys: [] },
      args: [],
      rows: 29,
    },
    {
      name: 'issue of tests, long article scrolled (80x25, copy driver)',
      issue: () => testIssue,
      page: 'pelda.077/dlouhy.html',
      via: { from: 'pelda.077/begin.html', href: 'dlouhy.html', keys: ['PgDn', 'PgDn', 'Down'] },
      args: ['-stdmode'],
      rows: 24,
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const steps = ['frames 60'];
      if (c.via) {
        const at = await buttonCell(server.url + c.via.from, c.via.href);
        steps.push(`mouse ${at.column} ${at.row}`, 'click left', 'frames 100');
        for (const key of c.via.keys) steps.push(`press ${key}`, 'frames 40');
      }
      steps.push(`mouse ${mouse.column} ${mouse.row}`, 'frames 5');
      const shot = readerShot(c.issue(), steps, c.args);
      for (const scale of [1, 2]) {
        const page = await openPage(server.url + c.page, { scale });
        const top = firstShownRow((await screenOf(page)).rows, shot.cells, 3);
        assert.ok(top >= 0, `the reader's screen shows rows of ${c.page}`);
        const rows = Math.min(c.rows, (await screenOf(page)).rows.length - top);
        if (!c.args.includes('-stdmode')) await matchButtonColour(page, shot, top, rows);
        const { differing, examples } = await compareWithReader(page, shot, top, rows, mouse, scale);
        await page.close();
        assert.equal(differing, 0, `${differing} pixels differ at ${scale}x: ${examples.join('; ')}`);
      }
    });
  }
});

describe('the whole site from its index', () => {
  test('every page loads cleanly and every link and picture resolves', async () => {
    const seen = new Set();
    const queue = [server.url + 'index.html'];
    const problems = [];
    let pages = 0;
    while (queue.length > 0) {
      const url = queue.shift();
      if (seen.has(url)) continue;
      seen.add(url);
      if (!url.endsWith('.html')) {
        const response = await fetch(url);
        if (!response.ok) problems.push(`${url}: ${response.status}`);
        continue;
      }
      const page = await browser.newPage();
      page.on('console', (m) => m.type() === 'error' && problems.push(`${url}: console: ${m.text()}`));
      page.on('pageerror', (e) => problems.push(`${url}: ${e.message}`));
      page.on('requestfailed', (r) => problems.push(`${url}: ${r.url()} failed`));
      page.on('response', (r) => r.status() >= 400 && problems.push(`${url}: ${r.url()} ${r.status()}`));
      await page.goto(url, { waitUntil: 'load' });
      ++pages;
      // Pictures further down load lazily: each is asked for and decoded.
      const found = await page.evaluate(async () => {
        const broken = [];
        for (const img of document.querySelectorAll('img')) {
          img.loading = 'eager';
          try {
            await img.decode();
            if (img.naturalWidth === 0) broken.push(img.src);
          } catch {
            broken.push(img.src);
          }
        }
        return { links: [...document.querySelectorAll('a[href]')].map((a) => a.href), brokenPictures: broken };
      });
      for (const broken of found.brokenPictures) problems.push(`${url}: picture ${broken} does not show`);
      for (const link of found.links) {
        const target = new URL(link);
        if (target.origin !== new URL(server.url).origin) continue;
        target.hash = '';
        queue.push(target.href);
      }
      await page.close();
    }
    assert.deepEqual(problems, []);
    assert.ok(pages >= 27, `only ${pages} pages were reached from the index`);
  });
});

describe('buttons and text', () => {
  test('a back button goes back through the browser history', async () => {
    const page = await openPage(server.url + 'pelda.001/begin.html');
    await Promise.all([page.waitForNavigation(), page.click('a[href="priloha.html"]')]);
    await Promise.all([page.waitForNavigation(), page.click('a[data-back="1"]')]);
    assert.equal(new URL(page.url()).pathname, '/pelda.001/begin.html');
    // A step back leaves the page it left ahead in the history.
    await page.goForward();
    assert.equal(new URL(page.url()).pathname, '/pelda.001/priloha.html');
    await page.close();
  });

  test('a back button on a page opened on its own leads to the page that points there', async () => {
    const page = await openPage(server.url + 'pelda.001/precti.html');
    await Promise.all([page.waitForNavigation(), page.click('a[data-back="1"]')]);
    assert.equal(new URL(page.url()).pathname, '/pelda.001/priloha.html');
    await page.close();
  });

  test('the text is found by search and copied as the reader shows it', async () => {
    const page = await openPage(server.url + 'pelda.001/begin.html');
    assert.ok(await page.evaluate(() => window.find('klepnutím levým tlačítkem myši')));
    const text = await page.$eval('pre.screen', (pre) => pre.innerText);
    assert.match(text, /^ {2}Toto číslo je zároveň návodem ke čtečce\. Články se čtou šipkami nahoru$/m);
    assert.match(text, /^ {2}Tento řádek pokračuje ve zdroji na dalším řádku, na obrazovce je ale jediný\.$/m);
    await page.close();
  });
});
