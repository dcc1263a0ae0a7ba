// Plays the browser build as an installed page in a browser engine: its
// manifest and icons; after one visit, a reload with no network that
// still shows the title and starts a run; a page rebuilt with one changed
// file whose files then replace the kept ones whole, never mixed with the
// old; a server caught half-way through an update, whose files do not
// match their digests, never installed until they do; and two pages of
// the same site open at once, where a better record saved by one survives
// a later save by the other. Any error in a page fails the test.
//
//   node offline_test.mjs --serve PAGE_FOLDER [--engine ENGINE]
//   node offline_test.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE]
//
// With --serve each case serves a copy of the folder of its own, on an
// address of its own (so with a storage and a service worker of its own),
// and the network goes by stopping that server, which works in every
// engine; --url plays the one page given, offline by the browser's own
// switch where the engine has one, and cannot rebuild it.
import { createHash } from 'node:crypto';
import { appendFileSync, copyFileSync, cpSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { decodePng } from './picture.mjs';
import {
  awaitFlight, awaitStoredRecords, awaitTitle, check, clickGame, noPageErrors, openPage, options, playCases,
  requireOptions, scratch, storeRecords,
} from './play.mjs';
import { serveFolder } from './serve.mjs';
import { writeServiceWorker } from '../../tools/web/service_worker.mjs';

requireOptions('node offline_test.mjs --serve FOLDER | --url URL');

// How long a page may take to show its title here: this test runs beside
// others, and the browser test holds the page to its own budget.
const loading = 20;

const template = new URL('../../src/platform/web/sw.js', import.meta.url).pathname;
let copies = 0;

// A site for one case: a copy of the page folder on a server of its own,
// or the address given.
async function site(address) {
  if (!options.serve) return { address, folder: null, stop: async () => {}, start: async () => {} };
  const folder = join(scratch, `site-${++copies}`);
  cpSync(options.serve, folder, { recursive: true });
  let server = await serveFolder(folder);
  const port = server.address().port;
  return {
    address: `http://127.0.0.1:${port}/`,
    folder,
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
    start: async () => { server = await serveFolder(folder, port); },
  };
}

// Once the page's service worker has filled its cache and is active: the
// caches' names.
async function awaitKept(page, seconds = 20) {
  return page.evaluate(async (seconds) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end && (await navigator.serviceWorker.getRegistration())?.active?.state !== 'activated')
      await new Promise((resolve) => setTimeout(resolve, 100));
    return caches.keys();
  }, seconds);
}

// Each kept file's SHA-256, by its name in the folder.
const keptFiles = (page, cache) => page.evaluate(async (cache) => {
  const kept = await caches.open(cache);
  const scope = new URL('./', location.href).href;
  const files = {};
  for (const request of await kept.keys()) {
    const bytes = await (await kept.match(request)).arrayBuffer();
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    files[decodeURIComponent(request.url.slice(scope.length))] = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  return files;
}, cache);

// Whether two sets of files are the same, in whatever order each came (a
// cache keeps its own, and a driver may hand an object's fields in another).
const sameFiles = (a, b) => JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());

function folderFiles(folder) {
  const files = {};
  for (const name of readdirSync(folder, { recursive: true }).sort()) {
    if (name !== 'sw.js' && statSync(join(folder, name)).isFile())
      files[name] = createHash('sha256').update(readFileSync(join(folder, name))).digest('hex');
  }
  return files;
}

// The manifest a phone installs the page by, and its icons at the sizes it
// declares, as the server hands them over.
// A file as the page gets it from its server: its status, its type and
// its bytes.
const fetched = async (page, address) => {
  const answer = await page.evaluate(async (address) => {
    const response = await fetch(address, { cache: 'no-store' });
    const bytes = new Uint8Array(await response.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return { ok: response.ok, status: response.status, type: response.headers.get('content-type') || '', body: btoa(text) };
  }, address);
  return { ...answer, body: Buffer.from(answer.body, 'base64') };
};

async function manifestAndIcons(browser, address) {
  const { context, page } = await openPage(browser, address);
  const link = await page.evaluate(() => document.querySelector('link[rel="manifest"]').href);
  const response = await fetched(page, link);
  check(response.ok && /^application\/(manifest\+)?json/.test(response.type), `the manifest: ${response.status} ${response.type}`);
  const manifest = JSON.parse(response.body.toString());
  const wanted = { name: 'Quorvalindrex', display: 'fullscreen', orientation: 'landscape',
    background_color: '#05060d', theme_color: '#05060d' };
  for (const [field, value] of Object.entries(wanted))
    check(manifest[field] === value, `the manifest's ${field} is ${manifest[field]}, not ${value}`);
  check(typeof manifest.short_name === 'string' && manifest.short_name.length > 0 && manifest.short_name.length <= 12,
    `the manifest's short name is ${manifest.short_name}`);
  const sizes = new Set();
  for (const icon of manifest.icons || []) {
    const file = await fetched(page, new URL(icon.src, link).href);
    if (!check(file.ok && file.type === icon.type, `the icon ${icon.src}: ${file.status} ${file.type}`)) continue;
    const picture = decodePng(file.body);
    check(icon.sizes === `${picture.width}x${picture.height}`, `${icon.src} declares ${icon.sizes}, holds ${picture.width} x ${picture.height}`);
    sizes.add(icon.sizes);
  }
  check(sizes.has('192x192') && sizes.has('512x512'), `the manifest's icons come in ${[...sizes]}`);
  const worker = await fetched(page, new URL('sw.js', link).href);
  check(worker.ok && /javascript/.test(worker.type), `sw.js: ${worker.status} ${worker.type}`);
  noPageErrors(page, 'manifest');
  await context.close();
}

// The network gone for a case: its server stopped, and the browser's own
// switch where the engine has one. False where neither can be (a page
// served by someone else, in an engine with no switch).
async function goOffline(browser, here, context, what) {
  if (!here.folder && !context.setOffline) {
    console.log(`skipped in ${browser.name}: ${what}: ${browser.lacks.offlineSwitch}, and the page's server is not the test's`);
    return false;
  }
  await here.stop();
  await context.setOffline?.(true);
  return true;
}

// After one visit the page plays with no network: the title, then a run
// with its music.
async function offlineAfterOneVisit(browser, address) {
  const here = await site(address);
  const { context, page } = await openPage(browser, here.address);
  check(await awaitTitle(page, loading), 'first visit: no title screen');
  const caches = await awaitKept(page);
  check(caches.length === 1, `first visit: the page's caches are ${JSON.stringify(caches)}`);
  if (here.folder && caches.length === 1) {
    const kept = await keptFiles(page, caches[0]);
    check(sameFiles(kept, folderFiles(here.folder)),
      `first visit: the kept files are not the page's: ${Object.keys(kept)}`);
  }
  if (!(await goOffline(browser, here, context, 'offline after one visit'))) return context.close();
  for (const how of ['reload', 'the software renderer']) {
    if (how === 'reload') await page.reload();
    else await page.goto(`${here.address}?renderer=software`);
    check(await awaitTitle(page, loading), `offline, ${how}: no title screen`);
    await clickGame(page, 240, 516);
    check(await awaitFlight(page, 10), `offline, ${how}: START did not start a run`);
    // The music, which the title does not wait for, comes from the kept
    // files too.
    const music = await page.waitForFunction(() => Boolean(window.Module?.SDL2?.audio?.scriptProcessorNode), null,
      { timeout: 20000 }).then(() => true, () => false);
    check(music, `offline, ${how}: no music`);
    await page.waitForTimeout(2500);  // past the zoom, which Escape would skip
    await page.keyboard.press('Escape');
    check(await awaitTitle(page, 10), `offline, ${how}: Escape did not return to the title`);
  }
  noPageErrors(page, 'offline');
  await context.close();
}

// A page rebuilt with one file changed: the next visit online fills a new
// cache whole, while that visit's page goes on with its own version's
// files; once no page of the old version is open, the next one opens with
// the new version alone, and the old cache is gone.
async function rebuiltPageReplacesTheKeptFiles(browser, address) {
  if (!options.serve) {
    console.log('skipped: a page served by someone else cannot be rebuilt here');
    return;
  }
  const here = await site(address);
  const { context, page: first } = await openPage(browser, here.address);
  check(await awaitTitle(first, loading), 'first version: no title screen');
  const [before] = await awaitKept(first);
  appendFileSync(join(here.folder, 'controls.js'), '// rebuilt\n');
  const rebuilt = writeServiceWorker(template, here.folder);
  check(rebuilt.cache !== before, 'the rebuilt page has the same cache name');
  const rebuiltControls = (page) =>
    page.evaluate(async () => (await (await fetch('controls.js')).text()).endsWith('// rebuilt\n'));

  await first.reload();  // the old version, which finds the new one
  check(await awaitTitle(first, loading), 'the visit that finds the new version: no title screen');
  const filled = await first.evaluate(async (cache) => {
    const registration = await navigator.serviceWorker.getRegistration();
    for (let i = 0; i < 300 && !(registration?.waiting && (await caches.keys()).includes(cache)); ++i)
      await new Promise((resolve) => setTimeout(resolve, 100));
    return Boolean(registration?.waiting) && (await caches.keys()).includes(cache);
  }, rebuilt.cache);
  check(filled, 'the new version was not kept on the visit after the rebuild');
  const waiting = await keptFiles(first, rebuilt.cache).catch(() => ({}));
  check(sameFiles(waiting, rebuilt.files), 'the new cache does not hold the new version\'s files');
  check(!(await rebuiltControls(first)), 'the page opened with the old version got a file of the new one');

  // The old version's page closed, the next opens with the new version.
  await first.close();
  const page = await context.newPage();
  await page.goto(here.address);
  check(await awaitTitle(page, loading), 'the new version: no title screen');
  const caches = await awaitKept(page);
  check(JSON.stringify(caches) === JSON.stringify([rebuilt.cache]),
    `after the new version took over the caches are ${JSON.stringify(caches)}, not ${rebuilt.cache}`);
  check(await rebuiltControls(page), 'the page opened after the update is not the new version');

  // And it plays offline as the new version.
  await goOffline(browser, here, context, 'the new version offline');
  await page.reload();
  check(await awaitTitle(page, loading), 'the new version offline: no title screen');
  check(await rebuiltControls(page), 'offline, the old version came back');
  for (const each of [first, page]) noPageErrors(each, 'rebuilt page');
  await context.close();
}

// What the page's service worker holds now: its registration's workers'
// states, whether it controls the page, and the caches kept. Waits first
// until no worker is installing.
const workerState = (page) => page.evaluate(async () => {
  const end = Date.now() + 30000;
  let registration = await navigator.serviceWorker.getRegistration();
  while (registration?.installing && Date.now() < end) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    registration = await navigator.serviceWorker.getRegistration();
  }
  return { installing: Boolean(registration?.installing), waiting: Boolean(registration?.waiting),
    active: Boolean(registration?.active), controlled: Boolean(navigator.serviceWorker.controller),
    caches: await caches.keys() };
});

// A server caught half-way through an update: one file is new, the service
// worker still the old one, whose digest that file no longer matches. The
// page plays online, and that version is never installed: no cache of it
// is kept and it controls no page. Once the server has the matching file
// again, the next visit installs it whole.
async function halfUpdatedServerInstallsNothing(browser, address) {
  if (!options.serve) {
    console.log('skipped: a page served by someone else cannot be updated half-way here');
    return;
  }
  const here = await site(address);
  const controls = join(here.folder, 'controls.js');
  copyFileSync(controls, join(scratch, 'controls.js'));
  appendFileSync(controls, '// half-way through an update\n');
  const { context, page } = await openPage(browser, here.address);
  check(await awaitTitle(page, loading), 'half-way: no title screen');
  // The worker is registered once the game runs; by then its install has
  // begun, and it fails.
  await page.waitForTimeout(1000);
  const first = await workerState(page);
  check(!first.waiting && !first.active && !first.controlled && first.caches.length === 0,
    `half-way: a version whose files do not match was kept: ${JSON.stringify(first)}`);
  await clickGame(page, 240, 516);
  check(await awaitFlight(page, 10), 'half-way: START did not start a run');
  await page.reload();
  check(await awaitTitle(page, loading), 'half-way, the next visit: no title screen');
  await page.waitForTimeout(1000);
  const next = await workerState(page);
  check(!next.controlled && !next.active && next.caches.length === 0,
    `half-way, the next visit: the version that does not match took over: ${JSON.stringify(next)}`);

  // The update completed: the next visit installs the version whole.
  copyFileSync(join(scratch, 'controls.js'), controls);
  await page.reload();
  check(await awaitTitle(page, loading), 'the update completed: no title screen');
  const kept = await awaitKept(page);
  check(kept.length === 1, `the update completed: the page's caches are ${JSON.stringify(kept)}`);
  if (kept.length === 1) {
    const files = await keptFiles(page, kept[0]);
    check(sameFiles(files, folderFiles(here.folder)),
      `the update completed: the kept files are not the page's: ${Object.keys(files)}`);
  }
  noPageErrors(page, 'half-way');
  await context.close();
  await here.stop();
}

// Two pages of one site, each with the records it loaded, save one after
// the other: the storage keeps the better of each value. Each page is held
// before its first frame (which saves the records) until the storage has
// changed under it.
async function twoPagesKeepTheBetterRecords(browser, address) {
  const here = await site(address);
  const hold = () => {
    const request = window.requestAnimationFrame.bind(window);
    const held = [];
    window.requestAnimationFrame = (callback) => (window.qvGo ? request(callback) : held.push(callback));
    window.qvRelease = () => {
      window.qvGo = true;
      held.splice(0).forEach((callback) => request(callback));
    };
  };
  const { context, page: first } = await openPage(browser, here.address);
  check(await awaitTitle(first, loading), 'two pages: no title screen');
  const records = (time, cost) => [time, cost].flatMap((v) => [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24]);
  const openHeld = async (stored) => {
    await storeRecords(first, stored);
    const page = await context.newPage();
    await page.addInitScript(hold);
    await page.goto(here.address);
    await page.waitForFunction(() => window.Module?.qvStorage === 'ready', null, { polling: 100 });
    return page;
  };
  // One page loads a better time, the other a better cost.
  const fast = await openHeld(records(83450, 99999));
  const cheap = await openHeld(records(90000, 12345));
  const best = records(83450, 12345);
  await fast.evaluate(() => window.qvRelease());
  check(await awaitTitle(fast, loading), 'two pages: the first held page shows no title');
  check(JSON.stringify(await awaitStoredRecords(fast, best)) === JSON.stringify(best),
    'two pages: the first save lost the stored cost');
  await cheap.evaluate(() => window.qvRelease());
  check(await awaitTitle(cheap, loading), 'two pages: the second held page shows no title');
  await cheap.waitForTimeout(1000);
  const stored = await awaitStoredRecords(cheap, best);
  check(JSON.stringify(stored) === JSON.stringify(best), `two pages: after the later save the storage holds ${stored}`);
  // A page opened now shows both records.
  await first.reload();
  check(await awaitTitle(first, loading), 'two pages: no title after a reload');
  check(JSON.stringify(await awaitStoredRecords(first, best)) === JSON.stringify(best), 'two pages: a reload lost a record');
  for (const page of [first, fast, cheap]) noPageErrors(page, 'two pages');
  await context.close();
  await here.stop();
}

await playCases([manifestAndIcons, offlineAfterOneVisit, rebuiltPageReplacesTheKeptFiles, halfUpdatedServerInstallsNothing,
  twoPagesKeepTheBetterRecords],
  'offline test');
