// The web edition's page in Debian's Chromium, served from build-web/ on the
// loopback:
// - keys and a click on a button lead where they lead on the desktop, and
//   the canvas then holds the desktop program's headless shot after the
//   same steps, pixel for pixel (a text screen and a picture);
// - Alt+E hands the article to the browser as a download, the same bytes
//   the desktop program's text save writes; Esc then shows the exit screen;
// - the first key starts the music, and what the page sends to Web Audio
//   is not silence.
// Environment: PELDA_NATIVE (the desktop program), PELDA_WEB (build-web/).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from '../browser/lib/chromium.js';
import { decodePng } from '../browser/lib/png.js';
import { serveDirectory } from '../browser/lib/server.js';

const native = process.env.PELDA_NATIVE && path.resolve(process.env.PELDA_NATIVE);
const web = process.env.PELDA_WEB;
assert.ok(native && web, 'PELDA_NATIVE and PELDA_WEB must be set');

const work = mkdtempSync(path.join(os.tmpdir(), 'pelda-page-'));
let server;
let browser;

before(async () => {
  server = await serveDirectory(web);
  browser = await launchChromium({ defaultViewport: { width: 1400, height: 1100 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(work, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The desktop program, headless, on the sample issue with these script lines;
// returns the folder it ran in.
// pelda.cfg as the page writes it on a first start: the sound settings block
// (magic, version, device 0, 48000 Hz, stereo, 4 taps, 4096 frames) and the
// rates 70, 60 and 50 Hz. The desktop program gets the same one, so that
// neither runs the configuration.
function pageConfig() {
  const words = [0x444e5350, 1, 0, 48000, 2, 4, 4096, 70000, 60000, 50000];
  const bytes = Buffer.alloc(words.length * 4);
  words.forEach((word, i) => bytes.writeUInt32LE(word, i * 4));
  return bytes;
}

function runNative(name, args, script) {
  const dir = path.join(work, name);
  mkdirSync(path.join(dir, 'config', 'pelda'), { recursive: true });
  writeFileSync(path.join(dir, 'config', 'pelda', 'pelda.cfg'), pageConfig());
  copyFileSync(path.join(web, 'pelda.001'), path.join(dir, 'pelda.001'));
  writeFileSync(path.join(dir, 'script.txt'), script.join('\n') + '\n');
  const run = spawnSync(native, args, {
    cwd: dir,
    env: { PATH: process.env.PATH, HOME: dir, LANG: 'C.UTF-8', PELDA_VIDEO: 'headless',
           PELDA_SCRIPT: 'script.txt', SDL_AUDIODRIVER: 'dummy', XDG_CONFIG_HOME: path.join(dir, 'config') },
    input: '',
    timeout: 60000,
  });
  assert.equal(run.status, 0, `the desktop program: ${run.stderr}`);
  return dir;
}

async function openPage(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url + 'pelda.html' + query);
  await page.waitForFunction(() => window.peldaPaintLog && window.peldaPaintLog.count > 0, { timeout: 20000 });
  // The title screen fades in; input during the fade is not read.
  await sleep(1500);
  return { page, errors };
}

// The centre of a text cell (8x16 pixels) of the 640x480 screen, in page coordinates.
async function cellPoint(page, column, row) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  return [rect.x + (column * 8 + 4) * rect.w / 640, rect.y + (row * 16 + 8) * rect.h / 480];
}

async function click(page, column, row) {
  await page.mouse.move(...await cellPoint(page, column, row));
  await sleep(50);
  await page.mouse.down();
  await sleep(50);
  await page.mouse.up();
}

async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, data: Array.from(data) };
  });
}

// How the canvas differs from a shot; pixels of the pulsing button colour
// (pure red of any brightness on both) may be at another step of the pulse.
function difference(canvas, shot) {
  if (canvas.width !== shot.width || canvas.height !== shot.height) {
    return `the frame is ${canvas.width}x${canvas.height}, the shot ${shot.width}x${shot.height}`;
  }
  let differing = 0;
  let first = null;
  for (let i = 0; i < shot.data.length; i += 4) {
    const [r, g, b] = [shot.data[i], shot.data[i + 1], shot.data[i + 2]];
    const [cr, cg, cb] = [canvas.data[i], canvas.data[i + 1], canvas.data[i + 2]];
    if (r === cr && g === cg && b === cb) continue;
    if (g === 0 && b === 0 && cg === 0 && cb === 0) continue;
    ++differing;
    first ??= { x: (i / 4) % shot.width, y: Math.floor(i / 4 / shot.width), shot: [r, g, b], canvas: [cr, cg, cb] };
  }
  return differing === 0 ? '' : `${differing} pixels differ, the first ${JSON.stringify(first)}`;
}

// The page runs on the real clock, the desktop program's script in frames:
// each step waits until the canvas shows what the shot shows.
async function waitForPicture(page, shotFile, timeout = 15000) {
  const shot = decodePng(readFileSync(shotFile));
  const start = Date.now();
  let last = '';
  while (Date.now() - start < timeout) {
    last = difference(await canvasPixels(page), shot);
    if (last === '') return;
    await sleep(200);
  }
  assert.fail(`${path.basename(shotFile)}: ${last}`);
}

describe('the web edition in Chromium', () => {
  test('keys and a click show what the desktop program shows after the same steps', async () => {
    const shots = runNative('steps', ['pelda.001'], [
      'frames 90', 'shot 1-contents.png', 'mouse 6 18', 'click left', 'frames 100', 'shot 2-long.png',
      'press PgDn', 'frames 100', 'shot 3-page.png', 'press Home', 'frames 100', 'click right', 'frames 100',
      'shot 4-back.png', 'mouse 6 16', 'click left', 'frames 150', 'shot 5-picture.png', 'press Esc', 'frames 150',
    ]);
    const { page, errors } = await openPage('?issue=pelda.001');
    await waitForPicture(page, path.join(shots, '1-contents.png'));
    await click(page, 6, 18);
    await waitForPicture(page, path.join(shots, '2-long.png'));
    await page.keyboard.press('PageDown');
    await waitForPicture(page, path.join(shots, '3-page.png'));
    await page.keyboard.press('Home');
    await waitForPicture(page, path.join(shots, '2-long.png'));
    await page.mouse.down({ button: 'right' });
    await sleep(50);
    await page.mouse.up({ button: 'right' });
    await waitForPicture(page, path.join(shots, '4-back.png'));
    await click(page, 6, 16);
    await waitForPicture(page, path.join(shots, '5-picture.png'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Alt+E gives the article to the browser as a download', async () => {
    const nativeRun = runNative('save', ['pelda.001'], [
      'frames 90', 'shot contents.png', 'down Alt', 'press E', 'up Alt', 'frames 10',
    ]);
    const downloads = path.join(work, 'downloads');
    mkdirSync(downloads, { recursive: true });
    const { page, errors } = await openPage('?issue=pelda.001');
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await waitForPicture(page, path.join(nativeRun, 'contents.png'));
    await page.keyboard.down('Alt');
    await page.keyboard.press('KeyE');
    await page.keyboard.up('Alt');
    const saved = path.join(downloads, 'BEGIN.txt');
    for (let i = 0; i < 100 && !existsSync(saved); ++i) await sleep(100);
    assert.ok(existsSync(saved), 'no BEGIN.txt was downloaded');
    await sleep(200);
    assert.ok(readFileSync(saved).equals(readFileSync(path.join(nativeRun, 'BEGIN.txt'))),
              'the download differs from the desktop text save');

    // Esc ends the reading; the page then shows the exit screen.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('console').hidden &&
                               document.getElementById('console').textContent.includes('Na shledanou'),
                               { timeout: 10000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the first key starts the music, and it is not silence', async () => {
    // A context of its own: keys pressed on this site before would let it play at once.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    // What the page hands to Web Audio, measured as it goes out.
    await page.evaluateOnNewDocument(() => {
      window.peldaAudioPeak = 0;
      const create = AudioContext.prototype.createScriptProcessor;
      const setHandler = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess').set;
      AudioContext.prototype.createScriptProcessor = function (...args) {
        const node = create.apply(this, args);
        Object.defineProperty(node, 'onaudioprocess', {
          set(handler) {
            setHandler.call(node, (event) => {
              handler(event);
              for (let c = 0; c < event.outputBuffer.numberOfChannels; ++c) {
                for (const sample of event.outputBuffer.getChannelData(c)) {
                  window.peldaAudioPeak = Math.max(window.peldaAudioPeak, Math.abs(sample));
                }
              }
            });
          },
        });
        return node;
      };
    });
    // Nothing may run in the page before the audio has started: the tool's
    // own evaluations count as a user's gesture. The console tells when.
    const started = new Promise((resolve) => page.on('console', (message) => {
      if (message.text().includes('Allegro inicializace')) resolve();
    }));
    await page.goto(server.url + 'pelda.html');
    await started;
    await sleep(1000);
    assert.equal(await page.evaluate(() => window.peldaAudioPeak), 0, 'music before any key');
    await page.keyboard.press('KeyQ');
    await page.waitForFunction(() => window.peldaAudioPeak > 0.01, { timeout: 10000 });
    await context.close();
  });
});
