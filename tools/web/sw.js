// The installed game's files, kept by build: every start is served from the cache of one build, whole, so the
// game starts offline and never runs a page of one build with the code or data of another.
//
// tools/web/package.py writes the build's name and each file's SHA-256 in place of the two marks below. A new
// build has another sw.js, which the browser finds when the game starts; it fills a cache of its own, checking
// every file against its digest (a server half way through a deploy fails the check, and the old build stays),
// and takes over at the next start.
'use strict';
const BUILD = '@BUILD@';
const FILES = JSON.parse('@FILES@');
const CACHE = 'haymaw-' + BUILD;
const SCOPE = new URL('./', self.location).pathname;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function fill() {
  const cache = await caches.open(CACHE);
  try {
    for (const [name, digest] of Object.entries(FILES)) {
      // Asked again of the server rather than taken on trust from the browser's cache (a 304 costs nothing).
      const response = await fetch(name === 'index.html' ? './' : name, { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      const got = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
      if (got !== digest) throw new Error(`${name} is not of build ${BUILD}`);
      await cache.put(name, response);
    }
  } catch (e) {
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener('install', (event) => event.waitUntil(fill()));

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('haymaw-') && name !== CACHE).map((name) => caches.delete(name)))));
});

async function cached(name, request) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(name);
  return hit || fetch(request);
}

async function start(request) {
  // A new build is ready: it takes over when no other page of the game runs the old one (the page being
  // reloaded is the only one), and this start is sent again to it.
  const waiting = self.registration.waiting;
  if (waiting) {
    const pages = await self.clients.matchAll({ type: 'window' });
    if (pages.length < 2) {
      waiting.postMessage('take-over');
      return new Response('', { headers: { Refresh: '0', 'Cache-Control': 'no-store' } });
    }
  }
  return cached('index.html', request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.pathname.startsWith(SCOPE)) return;
  const name = url.pathname.slice(SCOPE.length) || 'index.html';
  if (request.mode === 'navigate' && name === 'index.html') return event.respondWith(start(request));
  // The configuration's updates and everything else go to the network as they would without us.
  if (Object.prototype.hasOwnProperty.call(FILES, name)) event.respondWith(cached(name, request));
});
