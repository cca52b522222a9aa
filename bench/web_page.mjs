// The web edition's page against its targets, in Debian's Chromium (headless,
// software rendering), served from build-web/ on the loopback:
//
//   weight     gzip -9 of the page, its scripts and the WebAssembly: <= 1.5 MB
//   start      navigation to the first frame on the canvas: < 1 s (median of 5)
//   scrolling  Down held 5 s in the long article: frames a second, and the
//              frames that came later than 1.5 display frames after the one
//              before: <= 1% (each of 3 runs)
//   idle       Chromium's main-thread task time over 10 s on an article:
//              < 2% of a core. Measured on the contents (eight buttons
//              pulsing) and on the long article (none in view), beside the
//              peer: a bare canvas that takes the same paints at the same
//              rate, which is what the browser itself costs for them.
//
// Usage: node bench/web_page.mjs [BUILD_WEB_DIR]   (needs tests/browser's npm packages)
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium } from '../tests/browser/lib/chromium.js';
import { serveDirectory } from '../tests/browser/lib/server.js';

const here = path.dirname(new URL(import.meta.url).pathname);
const web = path.resolve(process.argv[2] || path.join(here, '..', 'build-web'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

function weight() {
  let total = 0;
  for (const name of ['pelda.html', 'pelda-page.js', 'pelda.js', 'pelda.wasm']) {
    const size = zlib.gzipSync(readFileSync(path.join(web, name)), { level: 9 }).length;
    console.log(`  ${name.padEnd(14)} ${(size / 1024).toFixed(1)} KB gzipped`);
    total += size;
  }
  console.log(`weight: ${(total / 1048576).toFixed(3)} MB gzipped (target <= 1.5)`);
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.peldaPaintLog && window.peldaPaintLog.count > 0, { timeout: 20000 });
  return page;
}

async function start(browser, url) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await openPage(browser, url);
    times.push(await page.evaluate(() => window.peldaPaintLog.times[0]));
    await page.close();
  }
  console.log(`start: first frame ${median(times).toFixed(0)} ms after navigation (median of 5: ` +
              `${times.map((t) => t.toFixed(0)).join(' ')}; target < 1000)`);
}

async function cell(page, column, row) {
  const r = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    return { x: rect.left, y: rect.top, w: rect.width, h: rect.height };
  });
  return [r.x + (column * 8 + 4) * r.w / 640, r.y + (row * 16 + 8) * r.h / 480];
}

async function openLongArticle(browser, url) {
  const page = await openPage(browser, url);
  await sleep(1500);
  await page.mouse.move(...await cell(page, 6, 18));
  await page.mouse.down();
  await sleep(50);
  await page.mouse.up();
  await sleep(1500);
  return page;
}

async function scrolling(browser, url) {
  for (let run = 0; run < 3; ++run) {
    const page = await openLongArticle(browser, url);
    const first = await page.evaluate(() => window.peldaPaintLog.count);
    await page.keyboard.down('ArrowDown');
    await sleep(5000);
    await page.keyboard.up('ArrowDown');
    const times = await page.evaluate((from) => {
      const log = window.peldaPaintLog;
      return Array.from(log.times.slice(from, log.count));
    }, first);
    const intervals = times.slice(1).map((t, i) => t - times[i]);
    const frame = median(intervals);
    const late = intervals.filter((t) => t > frame * 1.5).length;
    console.log(`scrolling run ${run + 1}: ${(times.length / 5).toFixed(1)} frames/s, frame ${frame.toFixed(2)} ms, ` +
                `${late} of ${intervals.length} late (${(100 * late / intervals.length).toFixed(2)}%; target <= 1%)`);
    await page.close();
  }
}

async function taskTime(page, seconds) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const paintsBefore = await page.evaluate(() => window.peldaPaintLog ? window.peldaPaintLog.count : 0);
  const before = await metric();
  await sleep(seconds * 1000);
  const after = await metric();
  const paints = (await page.evaluate(() => window.peldaPaintLog ? window.peldaPaintLog.count : 0)) - paintsBefore;
  return { share: 100 * (after - before) / seconds, paints };
}

// The peer: a canvas of the same size and scale, painted as often and over
// as many rows as the page painted, with nothing else running.
function peerPage(directory, paintsPerSecond, rows) {
  writeFileSync(path.join(directory, 'peer.html'), `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="480" style="width:1280px;height:960px;image-rendering:pixelated"></canvas>
<script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const images = [context.createImageData(640, 480), context.createImageData(640, 480)];
images[1].data.fill(128);
let n = 0;
if (${paintsPerSecond} > 0) setInterval(() => context.putImageData(images[++n & 1], 0, 0, 0, 0, 640, ${rows}), ${1000 / Math.max(1, paintsPerSecond)});
</script></body></html>`);
}

async function idle(browser, url, server, scratch) {
  const contents = await openPage(browser, url);
  await sleep(2500);
  const onContents = await taskTime(contents, 10);
  await contents.close();
  const article = await openLongArticle(browser, url);
  await article.keyboard.press('PageDown');
  await sleep(1500);
  const onArticle = await taskTime(article, 10);
  await article.close();
  peerPage(scratch, onContents.paints / 10, 128);
  const peer = await browser.newPage();
  await peer.goto(server.url + 'peer.html');
  await sleep(1000);
  const bare = await taskTime(peer, 10);
  await peer.close();
  console.log(`idle on the contents (buttons pulsing): ${onContents.share.toFixed(2)}% of a core, ` +
              `${onContents.paints} paints in 10 s; the peer canvas with as many paints: ${bare.share.toFixed(2)}%`);
  console.log(`idle on the long article (no button in view): ${onArticle.share.toFixed(2)}% of a core, ` +
              `${onArticle.paints} paints in 10 s (target < 2%)`);
}

weight();
const scratch = mkdtempSync(path.join(os.tmpdir(), 'pelda-web-bench-'));
const server = await serveDirectory(web);
const peerServer = await serveDirectory(scratch);
const browser = await launchChromium({ defaultViewport: { width: 1400, height: 1100 } });
try {
  const url = server.url + 'pelda.html?issue=pelda.001';
  console.log(`load before: ${load()}`);
  await start(browser, url);
  await scrolling(browser, url);
  await idle(browser, url, peerServer, scratch);
  console.log(`load after: ${load()}`);
} finally {
  await browser.close();
  await server.close();
  await peerServer.close();
  rmSync(scratch, { recursive: true, force: true });
}
