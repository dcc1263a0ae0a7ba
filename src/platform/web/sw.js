// The page's service worker: it keeps the page's files, so that after one
// visit the game starts and plays with no network.
//
// The build writes into the copy beside index.html the page's files and
// the SHA-256 of each, and the cache's name from those: a new version of
// the page is a new worker with a cache of its own. It fills that cache
// whole, every file checked against its digest (a server caught half-way
// through an update fails the install rather than mix two versions), and
// then waits, as the browser has workers do, until no page of the old
// version is open: a page gets all its files from the worker it opened
// with, so no page ever mixes two versions. The worker that takes over
// deletes the older versions' caches. The records are not here: they live
// in the page's own storage.
'use strict';

const page = /* the build writes the page's files here */ null;
const prefix = 'quorvalindrex-';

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
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== page.cache) await caches.delete(name);
  })());
});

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
  if (name === '' && request.mode === 'navigate') name = 'index.html';
  if (!Object.hasOwn(page.files, name)) return;
  event.respondWith((async () => {
    const kept = await (await caches.open(page.cache)).match(address(name));
    return kept || fetch(request);
  })());
});
