// The page's service worker: it keeps the page's files, so that after one
// visit the game starts and plays with no network.
//
// The build writes into the copy beside index.html the page's files and
// the SHA-256 of each, and the cache's name from those: a new version of
// the page is a new worker with a cache of its own. It fills that cache
// whole, every file checked against its digest (a server caught half-way
// through an update fails the install rather than mix two versions), and
// takes over at once. A page never mixes versions all the same: each page
// that opens is noted in the cache it opened from, and every file it asks
// for comes from that cache, so a page opened before an update goes on
// with its own version's files while the next one opens with the new. An
// older version's cache is deleted once no open page uses it. The records are
// not here: they live in the page's own storage.
'use strict';

const page = /* the build writes the page's files here */ null;
const prefix = 'quorvalindrex-';
// Where a cache notes the pages that opened from it, by their client id,
// and when its worker took over.
const pages = '.pages/';
const tookOver = '.took-over';

const address = (name) => new URL(name, self.registration.scope).href;

async function digest(bytes) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Past the browser's HTTP cache, which may still hold another
    // version's file under the same name.
    const responses = await Promise.all(Object.entries(page.files).map(async ([name, expected]) => {
      const response = await fetch(address(name), { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
      if (await digest(await response.clone().arrayBuffer()) !== expected)
        throw new Error(`${name} is not the file of this version`);
      return [name, response];
    }));
    const cache = await caches.open(page.cache);
    try {
      for (const [name, response] of responses) await cache.put(address(name), response);
    } catch (error) {
      await caches.delete(page.cache);
      throw error;
    }
    await self.skipWaiting();
  })());
});

const tookOverAt = async (cache) => Number(await (await cache.match(address(tookOver)))?.text());

// Deletes the notes of pages that are gone, and the caches of the versions
// before this one that no open page uses; a newer version's cache, whole
// or still filling, is its worker's to tidy. A page that is still opening
// is not among the open ones yet: its note, the time it was made until the
// page is seen open, stays for a minute.
let tidying = null;
function tidy() {
  tidying ??= (async () => {
    const open = new Set((await self.clients.matchAll({ includeUncontrolled: true, type: 'window' })).map((c) => c.id));
    const ours = await tookOverAt(await caches.open(page.cache));
    for (const name of await caches.keys()) {
      if (!name.startsWith(prefix)) continue;
      const cache = await caches.open(name);
      if (name !== page.cache && !(await tookOverAt(cache) < ours)) continue;
      let used = false;
      for (const request of await cache.keys()) {
        if (!request.url.startsWith(address(pages))) continue;
        const note = await (await cache.match(request)).text();
        if (open.has(request.url.slice(address(pages).length))) {
          used = true;
          if (note !== 'open') await cache.put(request, new Response('open'));
        } else if (note !== 'open' && Date.now() - Number(note) < 60000) {
          used = true;
        } else {
          await cache.delete(request);
        }
      }
      if (!used && name !== page.cache) await caches.delete(name);
    }
  })().finally(() => { tidying = null; });
  return tidying;
}

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  await (await caches.open(page.cache)).put(address(tookOver), new Response(String(Date.now())));
  await tidy();
})()));

// The cache a page opened from, while it is kept; else this version's.
async function cacheOf(clientId) {
  if (clientId) {
    for (const name of await caches.keys()) {
      if (!name.startsWith(prefix)) continue;
      const cache = await caches.open(name);
      if (await cache.match(address(pages + clientId))) return cache;
    }
  }
  return caches.open(page.cache);
}

// The page's files come from the cache, whatever the network does; the
// folder's own address is its index.html. Anything else goes to the
// network as it would without a worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = decodeURIComponent(url.pathname.slice(scope.pathname.length));
  const opening = request.mode === 'navigate';
  if (name === '' && opening) name = 'index.html';
  if (!Object.hasOwn(page.files, name)) return;
  event.respondWith((async () => {
    let cache;
    if (opening) {
      cache = await caches.open(page.cache);
      if (event.resultingClientId)
        await cache.put(address(pages + event.resultingClientId), new Response(String(Date.now())));
    } else {
      cache = await cacheOf(event.clientId);
    }
    return (await cache.match(address(name))) || fetch(request);
  })());
  event.waitUntil(tidy());
});
