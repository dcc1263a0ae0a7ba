// Plays the browser build as an installed page in a browser engine: its
// manifest and icons; after one visit, a reload with no network that
// still shows the title and starts a run; a page rebuilt with one changed
// file whose files then replace the kept ones whole, never mixed with the
// old; a server caught half-way through an update, whose files do not
// match their digests, never installed until they do; and two pages of
// the same site open at once, where a better record saved by one survives
// a later save by the other; a page whose music never comes, kept all the
// same.
//
//   node offline_test.mjs --serve PAGE_FOLDER [--engine ENGINE] [--only CASE]
//   node offline_test.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE]
//
// With --serve each case serves a copy of the folder of its own, on an
// address of its own (so with a storage and a service worker of its own),
// and the network goes by stopping that server, which works in every
// engine; --url plays the one page given, offline by the browser's own
// switch where the engine has one, and cannot rebuild it.
import { createHash } from 'node:crypto';
import { appendFileSync, copyFileSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { decodePng } from './picture.mjs';
import { recordBytes, sleep, until } from './game.mjs';
import { runTest } from './fixture.mjs';
import { writeServiceWorker } from '../../tools/web/service_worker.mjs';

const template = new URL('../../src/platform/web/sw.js', import.meta.url).pathname;

// Once the page's service worker has filled its cache and is active (or
// after 20 s): the caches' names.
async function kept(game) {
  await until(() => game.evaluate(async () =>
    (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated'), { seconds: 20 });
  return game.evaluate(() => caches.keys());
}

// Each kept file's SHA-256, by its name in the folder.
const keptFiles = (game, cache) => game.evaluate(async (cache) => {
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

// Once the page is kept: one cache, and where the test has the site's
// folder, that cache holding its files.
async function checkKeptWhole(game, site, check, what) {
  const caches = await kept(game);
  check(caches.length === 1, `${what}: the page's caches are ${JSON.stringify(caches)}`);
  if (site.folder && caches.length === 1) {
    const files = await keptFiles(game, caches[0]);
    check(sameFiles(files, folderFiles(site.folder)), `${what}: the kept files are not the page's: ${Object.keys(files)}`);
  }
}

// A file as the page gets it from its server: its status, its type and
// its bytes.
const fetched = async (game, address) => {
  const answer = await game.evaluate(async (address) => {
    const response = await fetch(address, { cache: 'no-store' });
    const bytes = new Uint8Array(await response.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return { ok: response.ok, status: response.status, type: response.headers.get('content-type') || '', body: btoa(text) };
  }, address);
  return { ...answer, body: Buffer.from(answer.body, 'base64') };
};

// What the page's service worker holds once none is installing (or after
// 30 s): its registration's workers' states, whether it controls the page,
// and the caches kept.
async function workerState(game) {
  await until(() => game.evaluate(async () => !(await navigator.serviceWorker.getRegistration())?.installing),
    { seconds: 30 });
  return game.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return { installing: Boolean(registration?.installing), waiting: Boolean(registration?.waiting),
      active: Boolean(registration?.active), controlled: Boolean(navigator.serviceWorker.controller),
      caches: await caches.keys() };
  });
}

const installsDoes = 'The manifest and icons, offline after one visit, a new version taken whole, a half-updated server ' +
  'installing nothing, two pages keeping the better records';

export const cases = [
  // The manifest a phone installs the page by, and its icons at the sizes
  // it declares, as the server hands them over.
  {
    name: 'manifestAndIcons',
    does: installsDoes,
    async play({ game, check }) {
      const link = await game.evaluate(() => document.querySelector('link[rel="manifest"]').href);
      const response = await fetched(game, link);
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
        const file = await fetched(game, new URL(icon.src, link).href);
        if (!check(file.ok && file.type === icon.type, `the icon ${icon.src}: ${file.status} ${file.type}`)) continue;
        const picture = decodePng(file.body);
        check(icon.sizes === `${picture.width}x${picture.height}`, `${icon.src} declares ${icon.sizes}, holds ${picture.width} x ${picture.height}`);
        sizes.add(icon.sizes);
      }
      check(sizes.has('192x192') && sizes.has('512x512'), `the manifest's icons come in ${[...sizes]}`);
      const worker = await fetched(game, new URL('sw.js', link).href);
      check(worker.ok && /javascript/.test(worker.type), `sw.js: ${worker.status} ${worker.type}`);
    },
  },

  // After one visit the page plays with no network: the title, then a run
  // with its music.
  {
    name: 'offlineAfterOneVisit',
    does: installsDoes,
    needs: ['offline'],
    page: null,
    async play(t) {
      const { check } = t;
      const site = await t.site();
      const game = await t.open({ at: site.address });
      await checkKeptWhole(game, site, check, 'first visit');
      await t.goOffline(site, game);
      for (const how of ['reload', 'the software renderer']) {
        if (how === 'reload') await game.page.reload();
        else await game.page.goto(`${site.address}?renderer=software`);
        check(await game.title(20), `offline, ${how}: no title screen`);
        check(await game.start(), `offline, ${how}: START did not start a run`);
        // The music, which the title does not wait for, comes from the kept
        // files too.
        check(await until(() => game.musicReady(), { seconds: 20 }), `offline, ${how}: no music`);
        await game.page.keyboard.press('Escape');
        check(await game.title(10), `offline, ${how}: Escape did not return to the title`);
      }
    },
  },

  // A page rebuilt with one file changed: the next visit online fills a new
  // cache whole, while that visit's page goes on with its own version's
  // files; once no page of the old version is open, the next one opens with
  // the new version alone, and the old cache is gone.
  {
    name: 'rebuiltPageReplacesTheKeptFiles',
    does: installsDoes,
    needs: ['server', 'offline'],
    page: null,
    async play(t) {
      const { check } = t;
      const site = await t.site();
      const first = await t.open({ at: site.address });
      const [before] = await kept(first);
      appendFileSync(join(site.folder, 'controls.js'), '// rebuilt\n');
      const rebuilt = writeServiceWorker(template, site.folder);
      check(rebuilt.cache !== before, 'the rebuilt page has the same cache name');
      const rebuiltControls = (game) =>
        game.evaluate(async () => (await (await fetch('controls.js')).text()).endsWith('// rebuilt\n'));

      await first.page.reload();  // the old version, which finds the new one
      check(await first.title(20), 'the visit that finds the new version: no title screen');
      const filled = await until(() => first.evaluate(async (cache) =>
        Boolean((await navigator.serviceWorker.getRegistration())?.waiting) && (await caches.keys()).includes(cache),
      rebuilt.cache), { seconds: 30 });
      check(filled, 'the new version was not kept on the visit after the rebuild');
      const waiting = await keptFiles(first, rebuilt.cache).catch(() => ({}));
      check(sameFiles(waiting, rebuilt.files), 'the new cache does not hold the new version\'s files');
      check(!(await rebuiltControls(first)), 'the page opened with the old version got a file of the new one');

      // The old version's page closed, the next opens with the new version.
      // The browser hands over a moment after the close: a visit that comes
      // sooner (a loaded machine's next page can) still meets the old
      // version, as it would, and holds the new one off while it is open.
      // So the next visit is made again, closing the one before, until the
      // new version answers it.
      await first.close();
      let game = null;
      const tookOver = await until(async () => {
        if (game) await game.close();
        game = await t.open({ at: site.address, beside: first });
        return rebuiltControls(game);
      }, { seconds: 20, every: 500 });
      check(tookOver, 'the page opened after the update is not the new version');
      const caches = await kept(game);
      check(JSON.stringify(caches) === JSON.stringify([rebuilt.cache]),
        `after the new version took over the caches are ${JSON.stringify(caches)}, not ${rebuilt.cache}`);

      // And it plays offline as the new version.
      await t.goOffline(site, game);
      await game.page.reload();
      check(await game.title(20), 'the new version offline: no title screen');
      check(await rebuiltControls(game), 'offline, the old version came back');
    },
  },

  // A server caught half-way through an update: one file is new, the service
  // worker still the old one, whose digest that file no longer matches. The
  // page plays online, and that version is never installed: no cache of it
  // is kept and it controls no page. Once the server has the matching file
  // again, the next visit installs it whole.
  {
    name: 'halfUpdatedServerInstallsNothing',
    does: installsDoes,
    needs: ['server'],
    page: null,
    async play(t) {
      const { check } = t;
      const site = await t.site();
      const controls = join(site.folder, 'controls.js');
      copyFileSync(controls, `${site.folder}-controls.js`);
      appendFileSync(controls, '// half-way through an update\n');
      const game = await t.open({ at: site.address });
      // The worker is registered once the game runs; by then its install has
      // begun, and it fails.
      await sleep(1000);
      const first = await workerState(game);
      check(!first.waiting && !first.active && !first.controlled && first.caches.length === 0,
        `a version whose files do not match was kept: ${JSON.stringify(first)}`);
      await game.click('START');
      check(await game.flight(10), 'START did not start a run');
      await game.page.reload();
      check(await game.title(20), 'the next visit: no title screen');
      await sleep(1000);
      const next = await workerState(game);
      check(!next.controlled && !next.active && next.caches.length === 0,
        `the next visit: the version that does not match took over: ${JSON.stringify(next)}`);

      // The update completed: the next visit installs the version whole.
      copyFileSync(`${site.folder}-controls.js`, controls);
      await game.page.reload();
      check(await game.title(20), 'the update completed: no title screen');
      await checkKeptWhole(game, site, check, 'the update completed');
    },
  },

  // A server that holds the music open for ever (a connection that
  // stalls): the page keeps its files for offline play only once its own
  // downloads are over, and does not wait for ever; once its own wait is
  // out its worker is there, and fills its cache whole when the music
  // comes at last.
  {
    name: 'keptWhileTheMusicHangs',
    does: 'The page kept for offline play when its music never comes, once its own wait is out',
    needs: ['server'],
    page: null,
    async play(t) {
      const { check } = t;
      const site = await t.site();
      site.files.set('.ogg', 'hold');
      const game = await t.open({ at: site.address });
      const kept = await until(() => game.keptForOffline(), { seconds: 50 });
      check(kept, 'the page is not kept for offline play 50 s after its title, its music still on the way');
      check(!(await game.downloadsOver()), 'the music held back came all the same');
      site.files.letGo('.ogg');
      await checkKeptWhole(game, site, check, 'the music come at last');
    },
  },

  // Two pages of one site, each with the records it loaded, save one after
  // the other: the storage keeps the better of each value. Each page is held
  // before its first frame (which saves the records) until the storage has
  // changed under it.
  {
    name: 'twoPagesKeepTheBetterRecords',
    does: installsDoes,
    needs: ['initScripts'],
    page: null,
    async play(t) {
      const { check } = t;
      const site = await t.site();
      const hold = () => {
        const request = window.requestAnimationFrame.bind(window);
        const held = [];
        window.requestAnimationFrame = (callback) => (window.qvGo ? request(callback) : held.push(callback));
        window.qvRelease = () => {
          window.qvGo = true;
          held.splice(0).forEach((callback) => request(callback));
        };
      };
      const first = await t.open({ at: site.address });
      const openHeld = async (stored) => {
        await first.storeRecords(stored);
        const game = await t.open({ at: site.address, beside: first, init: hold, title: false });
        check(await until(() => game.storageReady(), { seconds: 30 }), 'a held page\'s storage never loaded');
        return game;
      };
      // One page loads a better time, the other a better cost.
      const fast = await openHeld(recordBytes(83450, 99999));
      const cheap = await openHeld(recordBytes(90000, 12345));
      const best = recordBytes(83450, 12345);
      await fast.evaluate(() => window.qvRelease());
      check(await fast.title(20), 'the first held page shows no title');
      check(await fast.hasRecords(best), 'the first save lost the stored cost');
      await cheap.evaluate(() => window.qvRelease());
      check(await cheap.title(20), 'the second held page shows no title');
      await sleep(1000);
      check(await cheap.hasRecords(best), `after the later save the storage holds ${await cheap.records()}`);
      // A page opened now shows both records.
      await first.page.reload();
      check(await first.title(20), 'no title after a reload');
      check(await first.hasRecords(best), 'a reload lost a record');
    },
  },
];

await runTest(import.meta.url, 'offline test', cases);
