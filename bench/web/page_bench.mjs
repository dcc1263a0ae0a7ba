// Measures the browser build in Debian's headless Chromium: what a player
// downloads (raw and gzip), and of it what phones and offline play add;
// the time from opening the page to the first title frame on a phone over
// a slow network, on a first visit and on a return visit, and where the
// start-up's time goes; the same on a warm cache on this machine;
// the game's CPU time per display frame in the page (title and flight,
// WebGL and SDL's software renderer), the game frames per second, the
// frame that catches up after a ten-minute stall of the shown page, and on a
// phone's touch screen the game frame a touch acts in and what the touch
// controls cost.
//
//   node bench/web/page_bench.mjs PAGE_FOLDER [ROUNDS]
//
// ROUNDS (5) is how many first and return visits the slow network gets.
import { createRequire } from 'node:module';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { serveFolder } from '../../tests/web/serve.mjs';
import { benchArguments } from './bench_args.mjs';

const { folder, rounds } = benchArguments('page_bench.mjs', 'ROUNDS', 5);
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
// The files a phone and offline play add; index.html's own growth is not
// among them.
const phoneFiles = ['controls.js', 'manifest.webmanifest', 'sw.js', 'icon/quorvalindrex-192.png', 'icon/quorvalindrex-512.png'];
const added = phoneFiles.map((name) => gzipSync(readFileSync(join(folder, name)), { level: 9 }).length).reduce((a, b) => a + b, 0);
console.log(`  phones and offline play add ${(added / 1024).toFixed(1)} KiB gzip in ${phoneFiles.join(', ')}`);

// ------------------------------------------------------------- the page

// Times every display frame's callbacks and notes which ran a game frame;
// `qvShift` moves the page's clock, as a page that was shown but got no
// frames for a while (a stalled machine) finds it moved. (A hidden page's
// time does not pass for the game.)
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
    // The audio device opens (SDL's audio node) when the decoded music is
    // handed to it; the audio context alone may be the player's first tap.
    if (window.qvMusicReady === null && window.Module && Module.SDL2 && Module.SDL2.audio &&
        Module.SDL2.audio.scriptProcessorNode)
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

// ------------------------------------------- a phone on a slow network

// The phone profile of page-speed audits: 150 ms round trips, 1.6 Mbit/s
// down, 750 kbit/s up, the CPU four times slower; the throttling is the
// browser's own, and the page is served gzip-encoded, as web-game sites
// serve it. A first visit starts with nothing kept (a new context); the
// return visit opens the page again once its service worker keeps it, so
// every file comes from there.
const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const slowNetwork = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const gzipServer = await serveFolder(folder, 0, { gzip: true });
const gzipAddress = `http://127.0.0.1:${gzipServer.address().port}/`;

async function onASlowPhone(context) {
  const page = await context.newPage();
  await page.addInitScript(instrument);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', slowNetwork);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return { page, cdp };
}

// Once the page's service worker keeps it (an async predicate would not
// do for waitForFunction: its promise is taken as true at once).
const kept = (page) => page.evaluate(async () => {
  while ((await navigator.serviceWorker.getRegistration())?.active?.state !== 'activated')
    await new Promise((resolve) => setTimeout(resolve, 100));
});

const firstFrame = async (page) => {
  await page.waitForFunction(() => window.qvFirstFrame !== null, null, { timeout: 60000, polling: 50 });
  return page.evaluate(() => window.qvFirstFrame);
};

// The files the page fetched and when each had arrived, from the page's
// resource timing.
const arrivals = (page) => page.evaluate(() => performance.getEntriesByType('resource')
  .map((entry) => `${decodeURIComponent(entry.name.replace(/^.*\//, '')) || 'index.html'} ${entry.responseEnd.toFixed(0)}`)
  .join(', '));

const visits = { first: [], again: [], music: [] };
for (let round = 0; round < rounds; ++round) {
  const context = await browser.newContext(phone);
  const { page } = await onASlowPhone(context);
  await page.goto(gzipAddress, { waitUntil: 'commit' });
  visits.first.push(await firstFrame(page));
  if (round === 0) console.log(`slow phone, first visit: the files arrived (ms): ${await arrivals(page)}`);
  await page.waitForFunction(() => window.qvMusicReady !== null, null, { timeout: 120000, polling: 100 });
  visits.music.push(await page.evaluate(() => window.qvMusicReady));
  await kept(page);
  await page.goto(gzipAddress, { waitUntil: 'commit' });
  visits.again.push(await firstFrame(page));
  if (round === 0) console.log(`slow phone, return visit: the files arrived (ms): ${await arrivals(page)}`);
  await context.close();
}
const spread = (values) => `median ${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)} to ${Math.max(...values).toFixed(0)})`;
console.log(`slow phone, first title frame, first visit: ${spread(visits.first)} (target 3000 ms)`);
console.log(`slow phone, first title frame, return visit: ${spread(visits.again)} (target 1500 ms)`);
console.log(`slow phone, the music decoded and handed to the audio device, first visit: ${spread(visits.music)}`);

// Where a return visit's start-up spends the (four times slower) CPU: the
// page's main thread, sampled from opening the page to the first title
// frame, self time by function.
{
  const context = await browser.newContext(phone);
  const { page, cdp } = await onASlowPhone(context);
  await page.goto(gzipAddress, { waitUntil: 'commit' });
  await kept(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await page.goto(gzipAddress, { waitUntil: 'commit' });
  const shown = await firstFrame(page);
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map();
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, i) => {
    const frame = nodes.get(id).callFrame;
    const name = `${frame.functionName || '(anonymous)'} ${frame.url.replace(/^.*\//, '')}`;
    self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i] || 0) / 1000);
  });
  const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 15);
  console.log(`slow phone, return visit profiled: first title frame at ${shown.toFixed(0)} ms; main thread by self time:`);
  for (const [name, ms] of top) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
  await context.close();
}
gzipServer.close();

// ------------------------------------------------------ this machine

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
    // A new run, resting on its first planet, then a ten-minute stall;
    // and once more just after lifting off.
    const stalledFor10Minutes = async (how) => {
      const before = await page.evaluate(() => window.qvFrames.length);
      await page.evaluate(() => { window.qvShift += 10 * 60 * 1000; });
      await page.waitForFunction((n) => window.qvFrames.length > n, before);
      const catchUp = await page.evaluate((n) => window.qvFrames[n], before);
      console.log(`${renderer}: the frame after a 10-minute stall, ${how}: ${catchUp.toFixed(1)} ms`);
    };
    await page.keyboard.press('Escape');
    await page.waitForTimeout(2500);
    await page.mouse.click(box.x + 240, box.y + 516);
    await page.waitForTimeout(2500);
    await stalledFor10Minutes('resting on a planet');
    await page.keyboard.down('ArrowUp');
    await page.waitForTimeout(300);
    await page.keyboard.up('ArrowUp');
    await stalledFor10Minutes('just lifted off');
  }
  await context.close();
}
// ------------------------------------------------------------ a phone

// Touches through the DevTools protocol, as the browser test makes them.
const { touchScreen } = await import('../../tests/web/engines/chromium.mjs');
{
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  // After each display frame that ran a game frame: its number, and
  // whether the HUD's cost differs from the frame before (the jets fired).
  await page.addInitScript(() => {
    window.qvGameFrames = [];
    let last = null;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((time) => {
      const before = (window.Module && Module.gameFrames) || 0;
      callback(time);
      const after = (window.Module && Module.gameFrames) || 0;
      if (after === before) return;
      const cost = document.getElementById('canvas').getContext('2d').getImageData(412, 558, 160, 32).data;
      let sum = 0;
      for (let i = 0; i < cost.length; i += 4) sum = (sum * 31 + cost[i] + cost[i + 1] + cost[i + 2]) | 0;
      window.qvGameFrames.push([after, performance.now(), last !== null && sum !== last]);
      last = sum;
    });
    window.qvTouched = [];
    window.addEventListener('touchstart', () => window.qvTouched.push([(window.Module && Module.gameFrames) || 0, performance.now()]), true);
  });
  // Inside the above, so that it times the game's frame alone.
  await page.addInitScript(instrument);
  await page.goto(`${address}?renderer=software`);
  await page.waitForFunction(() => window.qvMusicReady !== null, null, { timeout: 30000 });
  const screen = await touchScreen(page);
  const box = await page.locator('#canvas').boundingBox();
  await screen.tap(box.x + 240.5 * box.width / 800, box.y + 516.5 * box.height / 600);
  await page.waitForTimeout(3000);  // past the zoom
  const thrust = await page.getByRole('button', { name: 'Thrust' }).boundingBox();
  const frames = [], delays = [];
  for (let trial = 0; trial < 20; ++trial) {
    await page.waitForTimeout(200 + (trial * 37) % 50);
    await page.evaluate(() => { window.qvGameFrames.length = 0; window.qvTouched.length = 0; });
    await screen.down(1, thrust.x + thrust.width / 2, thrust.y + thrust.height / 2);
    await page.waitForTimeout(150);
    await screen.up();
    const [[touchedIn, touchedAt], seen] = await page.evaluate(() => [window.qvTouched[0], window.qvGameFrames]);
    const acted = seen.find(([n, , fired]) => n > touchedIn && fired);
    if (acted) {
      frames.push(acted[0] - touchedIn);
      delays.push(acted[1] - touchedAt);
    }
  }
  const count = (n) => frames.filter((f) => f === n).length;
  console.log(`phone: a touch on Thrust acted in the first game frame after it ${count(1)} times of ${frames.length}, ` +
    `the second ${count(2)} times; ${median(delays).toFixed(1)} ms (median) from the touch to that frame's end`);

  // The controls' own cost: touch events handled, one finger sliding over
  // the controls, outside any game frame.
  const perEvent = await page.evaluate(() => {
    const keys = Array.from(document.querySelectorAll('#pad [data-key]'), (k) => k.getBoundingClientRect());
    const touch = (x, y) => new Touch({ identifier: 7, target: document.body, clientX: x, clientY: y });
    const start = performance.now();
    for (let i = 0; i < 2000; ++i) {
      const k = keys[i % keys.length];
      const t = touch(k.x + k.width / 2, k.y + k.height / 2);
      window.dispatchEvent(new TouchEvent(i === 0 ? 'touchstart' : 'touchmove', { touches: [t], changedTouches: [t], cancelable: true }));
    }
    const t = touch(1, 1);
    window.dispatchEvent(new TouchEvent('touchend', { touches: [], changedTouches: [t] }));
    return (performance.now() - start) / 2000;
  });
  console.log(`phone: the touch controls handle a finger's touch event in ${(perEvent * 1000).toFixed(0)} µs`);
  // The game's CPU per frame in flight with the main engine, held by a
  // finger and by the keyboard.
  await screen.down(1, thrust.x + thrust.width / 2, thrust.y + thrust.height / 2);
  console.log(`phone: flight, Thrust held by a finger: ${await measure(page, 5)}`);
  await screen.up();
  await page.keyboard.down('ArrowUp');
  console.log(`phone: flight, Up held on the keyboard: ${await measure(page, 5)}`);
  await page.keyboard.up('ArrowUp');
  await context.close();
}

await browser.close();
server.close();
