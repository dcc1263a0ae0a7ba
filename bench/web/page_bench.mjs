// Measures the browser build in Debian's headless Chromium: what a player
// downloads (raw and gzip), the time from opening the page to the first
// title frame on a warm cache, the game's CPU time per display frame in
// the page (title and flight, WebGL and SDL's software renderer), the game
// frames per second, and the frame that catches up after ten minutes in a
// background tab.
//
//   node bench/web/page_bench.mjs PAGE_FOLDER
import { createRequire } from 'node:module';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { serveFolder } from '../../tests/web/serve.mjs';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node page_bench.mjs PAGE_FOLDER');
  process.exit(2);
}
const scratch = mkdtempSync(join(tmpdir(), 'qv-bench-'));
process.env.TMPDIR = scratch;
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
const { chromium } = createRequire(new URL('../../tests/web/package.json', import.meta.url))('playwright-core');

// ------------------------------------------------------------- download

let raw = 0, packed = 0;
console.log('download:');
for (const name of readdirSync(folder, { recursive: true }).sort()) {
  const path = join(folder, name);
  if (!statSync(path).isFile()) continue;
  const bytes = readFileSync(path);
  const gzip = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gzip;
  console.log(`  ${name.padEnd(28)} ${(bytes.length / 1024).toFixed(1).padStart(8)} KiB  gzip ${(gzip / 1024).toFixed(1).padStart(8)} KiB`);
}
console.log(`  ${'all'.padEnd(28)} ${(raw / 1048576).toFixed(2).padStart(8)} MiB  gzip ${(packed / 1048576).toFixed(2).padStart(8)} MiB`);

// ------------------------------------------------------------- the page

// Times every display frame's callbacks and notes which ran a game frame;
// `qvShift` moves the page's clock, as a tab coming back from the
// background finds it moved.
function instrument() {
  window.qvShift = 0;
  const now = performance.now.bind(performance);
  performance.now = () => now() + window.qvShift;
  window.qvFrames = [];
  window.qvFirstFrame = null;
  window.qvMusicReady = null;
  const request = window.requestAnimationFrame.bind(window);
  window.qvDisplayFrames = 0;
  window.requestAnimationFrame = (callback) => request((time) => {
    ++window.qvDisplayFrames;
    const before = (window.Module && Module.gameFrames) || 0;
    const start = now();
    callback(time);
    const spent = now() - start;
    const after = (window.Module && Module.gameFrames) || 0;
    // The audio device opens when the decoded music is handed to it.
    if (window.qvMusicReady === null && window.Module && Module.SDL2 && Module.SDL2.audioContext)
      window.qvMusicReady = now();
    if (after > before) {
      if (window.qvFirstFrame === null) window.qvFirstFrame = now();
      window.qvFrames.push(spent);
    }
  });
}

const flags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: flags });
const server = await serveFolder(folder);
const address = `http://127.0.0.1:${server.address().port}/`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] : NaN;
};

async function measure(page, seconds) {
  const frames = await page.evaluate(() => window.qvFrames.length);
  const counted = await page.evaluate(() => [Module.gameFrames, window.qvDisplayFrames, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const spent = await page.evaluate((from) => window.qvFrames.slice(from), frames);
  const now = await page.evaluate(() => [Module.gameFrames, window.qvDisplayFrames, performance.now()]);
  const elapsed = (now[2] - counted[2]) / 1000;
  const games = (now[0] - counted[0]) / elapsed, displays = (now[1] - counted[1]) / elapsed;
  return `median ${median(spent).toFixed(3)} ms, 95% ${percentile(spent, 0.95).toFixed(3)} ms per game frame; ` +
    `${games.toFixed(1)} game frames/s on ${displays.toFixed(1)} display frames/s`;
}

for (const renderer of ['webgl', 'software']) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.addInitScript(instrument);
  const url = renderer === 'software' ? `${address}?renderer=software` : address;
  await page.goto(url);
  await page.waitForFunction(() => window.qvFirstFrame !== null, null, { timeout: 20000 });
  // Warm cache: the second opening is what a returning player waits for.
  await page.goto(url);
  await page.waitForFunction(() => window.qvFirstFrame !== null, null, { timeout: 20000 });
  const firstFrame = await page.evaluate(() => window.qvFirstFrame);
  console.log(`${renderer}: first title frame ${firstFrame.toFixed(0)} ms after the page opened (warm cache)`);
  await page.waitForFunction(() => window.qvMusicReady !== null, null, { timeout: 20000 });
  const musicReady = await page.evaluate(() => window.qvMusicReady);
  console.log(`${renderer}: the music decoded and handed to the audio device ${musicReady.toFixed(0)} ms after the page opened`);
  console.log(`${renderer}: title:  ${await measure(page, 5)}`);
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + 240, box.y + 516);
  await page.waitForTimeout(2500);  // past the zoom
  await page.keyboard.down('ArrowUp');
  console.log(`${renderer}: flight: ${await measure(page, 5)}`);
  await page.keyboard.up('ArrowUp');
  if (renderer === 'webgl') {
    // A new run, resting on its first planet, then ten minutes away; and
    // once more just after lifting off.
    const awayFor10Minutes = async (how) => {
      const before = await page.evaluate(() => window.qvFrames.length);
      await page.evaluate(() => { window.qvShift += 10 * 60 * 1000; });
      await page.waitForFunction((n) => window.qvFrames.length > n, before);
      const catchUp = await page.evaluate((n) => window.qvFrames[n], before);
      console.log(`${renderer}: the frame after 10 minutes in the background, ${how}: ${catchUp.toFixed(1)} ms`);
    };
    await page.keyboard.press('Escape');
    await page.waitForTimeout(2500);
    await page.mouse.click(box.x + 240, box.y + 516);
    await page.waitForTimeout(2500);
    await awayFor10Minutes('resting on a planet');
    await page.keyboard.down('ArrowUp');
    await page.waitForTimeout(300);
    await page.keyboard.up('ArrowUp');
    await awayFor10Minutes('just lifted off');
  }
  await context.close();
}
await browser.close();
server.close();
