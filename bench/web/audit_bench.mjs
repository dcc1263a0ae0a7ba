// The page-speed audit of the page as web-game sites serve it (gzip), in
// Debian's Chromium: Lighthouse's mobile audit (its defaults: a phone's
// screen, 150 ms round trips at 1.6 Mbit/s and a CPU four times slower,
// simulated from an unthrottled load) several times, each score and
// figure the median of the runs, with what the page's main thread counts
// as blocking by its wall time and by its own CPU time; then the page
// opened as that phone with the browser's own throttling, and the longest
// gap between its display frames from the first title frame on, over the
// first 25 seconds, while the music arrives, is decoded and becomes ready.
//
//   node bench/web/audit_bench.mjs PAGE_FOLDER [RUNS]
//
// RUNS (3): the audit is noisy on a shared machine, so its median is what
// counts. CHROME_PATH names another Chromium than /usr/bin/chromium;
// AUDIT_JSON=PREFIX keeps each run's whole report as PREFIX-N.json.
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { serveFolder } from '../../tests/web/serve.mjs';
import { benchArguments } from './bench_args.mjs';

const { folder, rounds: runs } = benchArguments('audit_bench.mjs', 'RUNS', 3);
const chromePath = process.env.CHROME_PATH || '/usr/bin/chromium';
const modules = new URL('../../tests/web/node_modules/', import.meta.url);
const { default: lighthouse } = await import(new URL('lighthouse/core/index.js', modules));
const { Audit } = await import(new URL('lighthouse/core/audits/audit.js', modules));
const { default: BlockingAudit } = await import(new URL('lighthouse/core/audits/metrics/total-blocking-time.js', modules));
const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const chromeLauncher = require('chrome-launcher');
const { chromium } = require('playwright-core');

// Headless, and as root without the sandbox; WebGL from SwiftShader, as
// there is no GPU.
const flags = ['--headless=new', '--no-sandbox', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
const server = await serveFolder(folder, 0, { gzip: true });
const address = `http://127.0.0.1:${server.address().port}/`;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const load = () => loadavg().map((n) => n.toFixed(2)).join(' ');

// ------------------------------------------------------------ the audit

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const metrics = [
  ['first-contentful-paint', 'FCP', 'ms'], ['largest-contentful-paint', 'LCP', 'ms'],
  ['total-blocking-time', 'TBT', 'ms'], ['cumulative-layout-shift', 'CLS', ''], ['speed-index', 'SI', 'ms'],
];
// The audit's blocking time counts the page's main-thread tasks after its
// first paint at `slowdown` times their length, less 50 ms each. A task's length
// there is its wall time, which on a machine without a graphics card or with
// few cores holds much waiting: for the graphics process (SwiftShader draws
// on the CPU) and for a core. The same sum over each task's own CPU time
// shows what the page's work alone would count.
function blockingFromTrace(trace, slowdown) {
  const events = trace?.traceEvents || [];
  const paint = events.filter((e) => e.name === 'firstContentfulPaint').sort((a, b) => a.ts - b.ts)[0];
  if (!paint) return null;
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'RunTask' && e.pid === paint.pid &&
    e.tid === paint.tid && e.ts >= paint.ts).sort((a, b) => a.ts - b.ts);
  const counted = (ms) => Math.max(0, slowdown * ms - 50);
  let wall = 0, cpu = 0, end = 0;
  for (const task of tasks) {
    if (task.ts < end) continue; // a task run inside another
    end = task.ts + task.dur;
    wall += counted(task.dur / 1000);
    cpu += counted((task.tdur || 0) / 1000);
  }
  return { wall, cpu };
}
// The Performance score with the blocking time taken as `cpu`, the rest of
// the audit as it was.
function performanceWithBlocking(lhr, blockingTime) {
  const scoring = BlockingAudit.defaultOptions.mobile.scoring;
  const refs = lhr.categories.performance.auditRefs.filter((ref) => ref.weight > 0);
  const score = (ref) => ref.id === 'total-blocking-time' ? Audit.computeLogNormalScore(scoring, blockingTime) :
    lhr.audits[ref.id].score;
  return refs.reduce((sum, ref) => sum + ref.weight * score(ref), 0) / refs.reduce((sum, ref) => sum + ref.weight, 0);
}
const results = [];
const blocking = [];
console.log(`audit: ${runs} runs of Lighthouse's mobile audit of ${address} (load average ${load()})`);
for (let run = 0; run < runs; ++run) {
  const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: flags, userDataDir: false, logLevel: 'silent' });
  let lhr, artifacts;
  try {
    ({ lhr, artifacts } = await lighthouse(address, { port: chrome.port, output: 'json', logLevel: 'error', onlyCategories: categories }));
  } finally {
    await chrome.kill();
  }
  results.push(lhr);
  const slowdown = lhr.configSettings.throttling.cpuSlowdownMultiplier;
  const fromTrace = blockingFromTrace(artifacts?.Trace, slowdown);
  if (fromTrace) {
    fromTrace.performance = performanceWithBlocking(lhr, fromTrace.cpu);
    blocking.push(fromTrace);
  }
  if (process.env.AUDIT_JSON) writeFileSync(`${process.env.AUDIT_JSON}-${run + 1}.json`, JSON.stringify(lhr));
  const scores = categories.map((c) => `${lhr.categories[c].title} ${Math.round(lhr.categories[c].score * 100)}`);
  const figures = metrics.map(([id, name, unit]) => `${name} ${lhr.audits[id].numericValue.toFixed(unit ? 0 : 3)}${unit}`);
  console.log(`  run ${run + 1}: ${scores.join(', ')}; ${figures.join(', ')} (load average ${load()})`);
  // What the score is made of, and what fell short.
  const lcp = lhr.audits['largest-contentful-paint-element']?.details?.items?.[0]?.items?.[0]?.node;
  const phases = lhr.audits['largest-contentful-paint-element']?.details?.items?.[1]?.items || [];
  if (lcp) console.log(`    largest contentful paint: ${lcp.selector} "${(lcp.nodeLabel || '').slice(0, 60)}"`);
  const tasks = lhr.audits['long-tasks']?.details?.items || [];
  if (tasks.length)
    console.log(`    long tasks (ms at start, length, as simulated): ${tasks.slice(0, 12)
      .map((t) => `${t.startTime.toFixed(0)}+${t.duration.toFixed(0)} ${String(t.url).replace(/^.*\//, '') || '-'}`).join(', ')}`);
  const failed = Object.values(lhr.categories).flatMap((c) => c.id === 'performance' ? [] : c.auditRefs)
    .filter((ref) => ref.weight > 0).map((ref) => lhr.audits[ref.id])
    .filter((a) => a && a.score !== null && a.score < 1);
  if (failed.length) console.log(`    failed: ${failed.map((a) => a.id).join(', ')}`);
  if (fromTrace)
    console.log(`    main thread after the first paint, counted as blocking is (x${slowdown}, less 50 ms a task): ` +
      `${fromTrace.wall.toFixed(0)} ms by wall time, ${fromTrace.cpu.toFixed(0)} ms by the page's own CPU time ` +
      `(Performance ${Math.round(fromTrace.performance * 100)} with that blocking time)`);
  if (lhr.runtimeError) console.log(`    runtime error: ${lhr.runtimeError.message}`);
}
console.log(`audit, median of ${runs}: ${categories.map((c) => `${results[0].categories[c].title} ` +
  `${Math.round(median(results.map((r) => r.categories[c].score)) * 100)}`).join(', ')}; ` +
  metrics.map(([id, name, unit]) => `${name} ${median(results.map((r) => r.audits[id].numericValue)).toFixed(unit ? 0 : 3)}${unit}`)
    .join(', '));
if (blocking.length)
  console.log(`main thread after the first paint, median: ${median(blocking.map((b) => b.wall)).toFixed(0)} ms ` +
    `blocking by wall time, ${median(blocking.map((b) => b.cpu)).toFixed(0)} ms by the page's own CPU time ` +
    `(Performance ${Math.round(median(blocking.map((b) => b.performance)) * 100)} with that blocking time)`);

// --------------------------------------------- the longest frame gap

// The phone of the audit with the browser's own throttling; every display
// frame's time from the first game frame on.
const browser = await chromium.launch({ executablePath: chromePath, args: flags.filter((f) => f !== '--headless=new') });
try {
  const context = await browser.newContext({ viewport: { width: 412, height: 823 }, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.qvDisplayTimes = [];
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((time) => {
      callback(time);
      if (window.Module && Module.gameFrames) window.qvDisplayTimes.push(performance.now());
    });
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await page.goto(address, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.qvDisplayTimes.length > 0, null, { timeout: 60000, polling: 100 });
  await page.waitForTimeout(25000);
  const times = await page.evaluate(() => window.qvDisplayTimes);
  let longest = 0, at = 0;
  for (let i = 1; i < times.length; ++i) if (times[i] - times[i - 1] > longest) [longest, at] = [times[i] - times[i - 1], times[i - 1]];
  console.log(`phone profile (CPU 4x, slow network), first visit: first title frame at ${times[0].toFixed(0)} ms; ` +
    `longest gap between display frames over the next 25 s ${longest.toFixed(0)} ms, from ${at.toFixed(0)} ms ` +
    `(${times.length} frames; load average ${load()})`);
  await context.close();
} finally {
  await browser.close();
  server.close();
}
