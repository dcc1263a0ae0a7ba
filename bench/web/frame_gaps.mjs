// Measures how long the page's display frames wait after the first title
// frame, in Debian's headless Chromium, over the first 25 s of a first
// visit (a context with nothing kept): while the music arrives, is decoded
// and made ready, on the idle title and in a run started at once (Enter at
// the title, then the main engine in short bursts). Twice: on this machine
// as it is, and on the phone profile of page-speed audits (150 ms round
// trips, 1.6 Mbit/s down, the CPU four times slower, the page served
// gzip-encoded). A benchmark, not a test: it prints, and fails nothing.
//
//   node bench/web/frame_gaps.mjs PAGE_FOLDER [ROUNDS]
//
// For each round: the longest wait between two display frames and when it
// began (s after the title), when the music was made ready, and every wait
// over 100 ms. On a machine shared with other work a wait is as much the
// machine's as the page's, so each round also gives the page's longest task
// after the title in CPU time, from Chromium's trace of its main thread
// (at four times slower, four times the CPU time this machine spent on it:
// what a phone would take).
import { createRequire } from 'node:module';
import { serveFolder, stopServer } from '../../tests/web/serve.mjs';
import { benchArguments } from './bench_args.mjs';

const { folder, rounds } = benchArguments('frame_gaps.mjs', 'ROUNDS', 3);
const { chromium } = createRequire(new URL('../../tests/web/package.json', import.meta.url))('playwright-core');

// Every display frame's time, the first game frame's (the title's), and
// the frame in which SDL's audio node (made when the decoded music is
// handed to the device) was first there.
function instrument() {
  const request = window.requestAnimationFrame.bind(window);
  window.qvTimes = [];
  window.qvTitle = null;
  window.qvMusicReady = null;
  window.requestAnimationFrame = (callback) => request((time) => {
    const now = performance.now();
    callback(time);
    window.qvTimes.push(now);
    if (window.qvTitle === null && window.Module?.gameFrames > 0) {
      window.qvTitle = now;
      console.timeStamp('qvTitle');
    }
    if (window.qvMusicReady === null && window.Module?.SDL2?.audio?.scriptProcessorNode) window.qvMusicReady = now;
  });
}

const flags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: flags });
const plain = await serveFolder(folder);
const gzip = await serveFolder(folder, 0, { gzip: true });
const slowNetwork = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const profiles = [
  { name: 'this machine', server: plain, cpu: 1, network: null },
  { name: 'phone profile', server: gzip, cpu: 4, network: slowNetwork },
];

async function visit(profile, run) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.addInitScript(instrument);
  const cdp = await context.newCDPSession(page);
  if (profile.network) {
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', profile.network);
  }
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: profile.cpu });
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  await page.goto(`http://127.0.0.1:${profile.server.address().port}/`);
  await page.waitForFunction(() => window.qvTitle !== null, null, { timeout: 60000, polling: 50 });
  const end = Date.now() + 25000;
  if (run) {
    await page.keyboard.press('Enter');
    await page.waitForTimeout(2500);
    while (Date.now() < end - 2000) {
      await page.keyboard.down('ArrowUp');
      await page.waitForTimeout(150);
      await page.keyboard.up('ArrowUp');
      await page.waitForTimeout(1500);
    }
  }
  await page.waitForTimeout(Math.max(0, end - Date.now()));
  const seen = await page.evaluate(() => {
    const times = window.qvTimes.filter((at) => at >= window.qvTitle);
    times.push(performance.now());
    const waits = [];
    for (let i = 1; i < times.length; ++i) waits.push([times[i] - times[i - 1], times[i - 1] - window.qvTitle]);
    return { waits, ready: window.qvMusicReady === null ? null : window.qvMusicReady - window.qvTitle, title: window.qvTitle };
  });
  await cdp.send('Tracing.end');
  await traced;
  await context.close();
  // The page's main thread is where the title's time stamp was made.
  const title = events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === 'qvTitle');
  const task = events.filter((e) => e.name === 'RunTask' && e.ph === 'X' && e.pid === title?.pid && e.tid === title?.tid &&
    e.ts > title.ts).reduce((a, b) => ((b.tdur ?? 0) > (a?.tdur ?? 0) ? b : a), null);
  const cpu = task ? `${(task.tdur / 1000).toFixed(0)} ms CPU at ${((task.ts - title.ts) / 1e6).toFixed(1)} s` : 'no trace';
  const longest = seen.waits.reduce((a, b) => (b[0] > a[0] ? b : a), [0, 0]);
  const long = seen.waits.filter(([wait]) => wait > 100).map(([wait, at]) => `${wait.toFixed(0)} at ${(at / 1000).toFixed(1)}`);
  const ready = seen.ready === null ? 'never' : `${(seen.ready / 1000).toFixed(1)} s`;
  console.log(`  ${run ? 'run  ' : 'title'}  longest ${longest[0].toFixed(0).padStart(5)} ms at ${(longest[1] / 1000).toFixed(1).padStart(4)} s; ` +
    `longest task ${cpu}; title at ${(seen.title / 1000).toFixed(2)} s, music ready ${ready} after it; over 100 ms: ${long.join(', ') || 'none'}`);
  return [longest[0], task ? task.tdur / 1000 : NaN];
}

for (const profile of profiles) {
  console.log(`${profile.name} (CPU ${profile.cpu}x${profile.network ? ', slow network, gzip' : ''}), 25 s after the title:`);
  for (const run of [false, true]) {
    const seen = [];
    for (let round = 0; round < rounds; ++round) seen.push(await visit(profile, run));
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(rounds / 2)].toFixed(0);
    const waits = seen.map(([wait]) => wait), tasks = seen.map(([, cpu]) => cpu);
    console.log(`  ${run ? 'run' : 'title'}, median of ${rounds}: longest wait ${median(waits)} ms ` +
      `(${waits.map((v) => v.toFixed(0)).join(', ')}), longest task ${median(tasks)} ms CPU (${tasks.map((v) => v.toFixed(0)).join(', ')})`);
  }
}
await browser.close();
await stopServer(plain);
await stopServer(gzip);
process.exit(0);
