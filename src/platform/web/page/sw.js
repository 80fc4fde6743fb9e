// The page's service worker: keeps the page and, after the first visit, every clip, so that the game can be
// added to a phone's home screen and played offline. Clips and posters: the cache first (range requests, how
// browsers fetch video, are cut from the cached file). The page itself: the network first, so that a new build is
// seen at once, and the cached copy when there is no network.
const CACHE = 'tapes-v1';
const SHELL = ['./', 'index.html', 'start.js', 'tapes.js', 'layout.js', 'tapes.css', 'tapes_page.js', 'tapes_page.wasm',
               'tapes_page.data', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
               'media/durations.json', 'media/captions.json'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
        .then(() => self.clients.claim()));
});

/// Every clip and poster of the manifest, fetched once into the cache; then each page is told.
async function cacheMedia() {
    const cache = await caches.open(CACHE);
    const response = await fetch('media/durations.json', { cache: 'no-cache' });
    const clips = Object.keys((await response.clone().json()).clips || {});
    await cache.put('media/durations.json', response);
    const captions = await fetch('media/captions.json', { cache: 'no-cache' });
    if (captions.ok)
        await cache.put('media/captions.json', captions);
    const files = clips.flatMap((clip) => ['media/' + clip, 'media/' + clip.replace(/\.mp4$/, '.jpg')]);
    for (const file of files) {
        if (!(await cache.match(file)))
            await cache.add(file);
    }
    for (const client of await self.clients.matchAll())
        client.postMessage({ type: 'tapes-cached', files: files.length });
}

let caching = null;
self.addEventListener('message', (event) => {
    if (event.data && event.data.type === 'tapes-cache-media') {
        caching = caching || cacheMedia().catch(() => { caching = null; });
        event.waitUntil(caching);
    }
});

/// A 206 answer to `range` ("bytes=START-END") cut from a whole cached file.
async function partial(response, range) {
    const body = await response.arrayBuffer();
    const match = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
    const size = body.byteLength;
    let start = 0;
    let end = size - 1;
    if (match && match[1] !== '') {
        start = Number(match[1]);
        if (match[2] !== '')
            end = Math.min(Number(match[2]), size - 1);
    } else if (match && match[2] !== '') {
        start = Math.max(0, size - Number(match[2]));
    }
    if (!match || start >= size || start > end)
        return new Response(null, { status: 416, headers: { 'Content-Range': `bytes */${size}` } });
    const headers = new Headers(response.headers);
    headers.set('Content-Range', `bytes ${start}-${end}/${size}`);
    headers.set('Content-Length', String(end - start + 1));
    return new Response(body.slice(start, end + 1), { status: 206, statusText: 'Partial Content', headers });
}

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    const media = /\/media\/.*\.(mp4|jpg)$/.test(new URL(request.url).pathname);
    event.respondWith((async () => {
        const cache = await caches.open(CACHE);
        const cached = () => cache.match(request, { ignoreSearch: true, ignoreVary: true });
        if (media) {
            const hit = await cached();
            const range = request.headers.get('range');
            if (hit)
                return range ? partial(hit, range) : hit;
            return fetch(request);
        }
        try {
            const response = await fetch(request);
            if (response.ok && response.status === 200)
                await cache.put(request, response.clone());
            return response;
        } catch (error) {
            const hit = await cached();
            if (hit)
                return hit;
            throw error;
        }
    })());
});
