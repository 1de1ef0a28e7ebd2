// Keeps the page working offline: every file of the page is cached on the
// first visit and served from the cache afterwards (new versions are fetched
// in the background and used on the next visit).
const CACHE = "amblecraft-v1";
const FILES = [
  "./", "index.html", "style.css", "app.js", "amblecraft.js", "amblecore.js", "amblecore.wasm", "png.js",
  "zip.js", "folder.js", "vendor/fast-png/index.js",
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).catch(() => {}));
  self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then(async (cache) => {
      const cached = await cache.match(event.request);
      const fresh = fetch(event.request)
        .then((response) => {
          if (response.ok) cache.put(event.request, response.clone());
          return response;
        })
        .catch(() => cached);
      return cached || fresh;
    }),
  );
});
