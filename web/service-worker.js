// The page's service worker: keeps one build's files (the page, its .js, .wasm and .data, the
// manifest and the icons) in a cache named after that build, so the game starts with no network
// on the next visit. The build writes its version (a hash of the files) and the files' sizes in
// below (web/stamp_page.cmake): a rebuilt game changes this script, the browser installs it at
// the next visit, and once the new build's files are all kept the old cache goes.
"use strict";
const VERSION = "@PONDRA_PAGE_VERSION@";
const FILES = @PONDRA_PAGE_FILES@;  // name inside the page's folder -> its size in bytes
const CACHE = "pondra-ludo-" + VERSION;
const scope = new URL(self.registration.scope);
const urlOf = (name) => new URL(name, scope).href;

// The name a request asks for inside the folder ("" is the page), or null when it is not a kept
// file: the server's other answers (login, rooms, records) always go to the network.
function keptName(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  return Object.prototype.hasOwnProperty.call(FILES, name) ? name : null;
}

// Every file of this build, checked against its size: a file caught half-rebuilt fails the
// install, the kept build stays and the next visit tries again.
async function keepAll() {
  const cache = await caches.open(CACHE);
  await Promise.all(Object.entries(FILES).map(async ([name, size]) => {
    const response = await fetch(urlOf(name), { cache: "no-cache" });
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    const bytes = await response.clone().arrayBuffer();
    if (bytes.byteLength !== size) throw new Error(`${name}: ${bytes.byteLength} bytes, the build made ${size}`);
    await cache.put(urlOf(name), response);
  }));
}

self.addEventListener("install", (event) => {
  event.waitUntil(keepAll().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("pondra-ludo-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// Kept files come from the cache (the page with any query: ?script=, ?seed=); one missing
// there, as while the first install runs, comes from the network.
self.addEventListener("fetch", (event) => {
  const name = keptName(event.request);
  if (!name) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(urlOf(name))) || fetch(event.request);
  })());
});
