// Keeps the page's own files, those of one release, so that the page opens
// again without a network. The build writes the release (a hash of the
// files) and the list below (cmake/web-service-worker.cmake): a new release
// is a worker of other bytes, which the browser installs beside the old one
// at the next visit, with a cache of its own filled whole before it serves a
// file. The page then hands over to it (page.js) and this release's cache
// goes. Requests for anything else are left to the network.
'use strict';

const release = '@JULIA_PAGE_RELEASE@';
const files = [
@JULIA_PAGE_FILES@];
const prefix = 'julia-viewer-';
const cacheName = `${prefix}${release}`;

self.addEventListener('install', (event) => {
  // From the server, not from the HTTP cache, which may hold an older
  // release's file.
  event.waitUntil(caches.open(cacheName).then(
    (cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') {
    self.skipWaiting();
  }
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith(prefix) && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's folder itself is its index.html.
const fileOf = (url) => {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
    return null;
  }
  const file = url.pathname.slice(scope.pathname.length) || 'index.html';
  return files.includes(file) ? file : null;
};

self.addEventListener('fetch', (event) => {
  const file = event.request.method === 'GET' ? fileOf(new URL(event.request.url)) : null;
  if (file) {
    event.respondWith(caches.open(cacheName)
      .then((cache) => cache.match(file))
      .then((kept) => kept || fetch(event.request)));
  }
});
