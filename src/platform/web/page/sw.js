// The page's service worker: keeps the page and every clip, so that the game can be added to a phone's home
// screen and played offline, without taking the network from the clip the player is about to see.
//
// - The cache is named after the build (tools/web.sh writes BUILD below): a new build installs a new cache and
//   the old one, with its media, is deleted once the new worker takes over.
// - A new build's worker installs and then waits: it takes over when the page says so ("tapes-take-over", sent
//   while no clip plays: at a prompt, the menu or the launch card, never mid-clip), or once no page of the old
//   build is open (the next launch). Taking over it deletes the old caches, takes the open pages and tells them
//   its build ("tapes-active"), so that a page of an older build offers a reload. The old worker stops its own
//   precaching as soon as a new one is found (its cache is about to go): a worker busy with an event cannot be
//   replaced, and a long precache held the new worker waiting (and a reload of the page with it).
// - The page itself ("the shell"): the network first, so that a new build is seen at once; the cached copy when
//   the network fails or answers with an error. Installing revalidates the shell against the browser's HTTP
//   cache, so what the page has just loaded is not moved a second time.
// - Clips (their pictures and sounds, every rendition): the cache first (range requests, how browsers fetch video,
//   are cut from the cached file).
//   A clip the page fetches whole goes into the cache as it streams to the page.
// - The rest is precached at low priority, in pieces of CHUNK bytes, only while the page says that no clip on
//   screen or ahead needs the network ("tapes-cache-media", with the current scene's clips first;
//   "tapes-precache-pause" stops it at once, the piece under way given up). A file that fails is retried later;
//   the others go on. Each clip's lightest rendition (media/renditions.json) is precached before any heavier one,
//   so that the whole game plays offline as early as it can.
const BUILD = 'dev';
const CACHE = 'tapes-' + BUILD;
const SHELL = ['./', 'start.js', 'tapes.js', 'layout.js', 'clips.js', 'tapes.css', 'tapes_page.js', 'tapes_page.wasm',
               'tapes_page.data', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
               'media/durations.json', 'media/captions.json', 'media/lines.json', 'media/renditions.json'];
const CHUNK = 128 * 1024;
const RETRY_SECONDS = [5, 15, 60, 300];

const mediaPath = (url) => /\/media\/.*\.(mp4|m4a)$/.test(new URL(url, self.location.href).pathname);

self.addEventListener('install', (event) => {
    // `no-cache`: a conditional request against the HTTP cache; unchanged files come back as 304 with no body.
    event.waitUntil(caches.open(CACHE)
        .then((cache) => cache.addAll(SHELL.map((url) => new Request(url, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tapes-') && k !== CACHE).map((k) => caches.delete(k))))
        .then(() => self.clients.claim())
        .then(() => self.clients.matchAll({ type: 'window' }))
        .then((pages) => pages.forEach((page) => page.postMessage({ type: 'tapes-active', build: BUILD }))));
});

// A newer worker is installing: this one's cache goes when it takes over, so its precaching stops at once (the
// piece under way too), leaving this worker idle and free to be replaced.
self.registration.addEventListener('updatefound', stopPrecache);

// ---- Precaching -------------------------------------------------------------------------------------------------

const precache = { paused: true, first: [], running: null, failures: new Map(), retryTimer: null, abort: null };

/// Whether a newer worker is installing or waiting to take over from this one (precaching runs only in the active
/// worker, which any other worker of the registration is newer than).
const superseded = () => Boolean(self.registration.installing || self.registration.waiting);

function stopPrecache() {
    if (precache.abort)
        precache.abort.abort();
    clearTimeout(precache.retryTimer);
}

/// A manifest of the media folder, from the cache (or the network, then into the cache).
async function manifest(cache, name) {
    let response = await cache.match(name);
    if (!response) {
        response = await fetch(name, { cache: 'no-cache' });
        if (!response.ok)
            throw new Error(`${name}: ${response.status}`);
        await cache.put(name, response.clone());
    }
    return response.json();
}

/// Every clip's files, the lightest first: each clip's lightest picture and sound (the current scene's clips
/// first), so that the whole game plays offline as soon as possible; then the next rendition of every clip, and so
/// on up to the top ones. Renditions from media/renditions.json; a clip it does not list has its picture and sound
/// under its own name.
async function mediaList() {
    const cache = await caches.open(CACHE);
    const clips = Object.keys((await manifest(cache, 'media/durations.json')).clips || {});
    const ladders = await manifest(cache, 'media/renditions.json').catch(() => ({}));
    const first = precache.first.map((f) => f.replace(/^media\//, ''));
    const ordered = [...first.filter((c) => clips.includes(c)), ...clips.filter((c) => !first.includes(c))];
    const files = [];
    const ladder = (list, clip, own) => (Array.isArray(list[clip]) && list[clip].length
        ? list[clip].map((r) => r.file) : [own]);
    const levels = ordered.map((clip) => ({ pictures: ladder(ladders.clips || {}, clip, clip),
                                            sounds: ladder(ladders.sounds || {}, clip, clip.replace(/\.mp4$/, '.m4a')) }));
    for (let level = 0; levels.some((l) => level < l.pictures.length || level < l.sounds.length); level++)
        for (const { pictures, sounds } of levels) {
            if (level < pictures.length)
                files.push(pictures[level]);
            if (level < sounds.length)
                files.push(sounds[level]);
        }
    return files.map((f) => 'media/' + f);
}

/// Tells the pages that a media file is in the cache now (a clip's rendition they may then play with no network).
async function tellStored(file) {
    const path = new URL(file, self.location.href).pathname;
    const scope = new URL(self.registration.scope).pathname;
    for (const client of await self.clients.matchAll({ type: 'window' }))
        client.postMessage({ type: 'tapes-stored', file: path.startsWith(scope) ? path.slice(scope.length) : path });
}

/// Tells the pages how fast the network brought `bytes` (from the response's first byte to its last): what they
/// pick a clip's rendition by.
async function tellThroughput(bytes, seconds) {
    if (bytes < 16 * 1024 || !(seconds > 0))
        return;
    for (const client of await self.clients.matchAll({ type: 'window' }))
        client.postMessage({ type: 'tapes-throughput', bytes, seconds });
}

/// One file fetched into the cache in pieces, stopping (to go on later) while paused. True when cached.
async function fetchWhole(cache, file, signal) {
    const parts = [];
    let size = null;
    let type = '';
    for (let start = 0; size === null || start < size; start += CHUNK) {
        if (precache.paused)
            return false;
        const response = await fetch(file, { headers: { Range: `bytes=${start}-${start + CHUNK - 1}` },
                                             cache: 'no-store', priority: 'low', signal });
        const headersAt = performance.now();
        if (response.status === 200) { // a server without ranges: the whole file at once
            await cache.put(file, response);
            tellStored(file);
            return true;
        }
        if (response.status !== 206)
            throw new Error(`${file}: ${response.status}`);
        const total = /\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
        if (!total)
            throw new Error(`${file}: no Content-Range`);
        size = Number(total[1]);
        type = response.headers.get('Content-Type') || type;
        // Each piece as a Blob (held by the browser's blob store, not in this worker's heap until collected).
        const part = await response.blob();
        parts.push(part);
        tellThroughput(part.size, (performance.now() - headersAt) / 1000);
        if (await cache.match(file))
            return true; // the page fetched it meanwhile
    }
    await cache.put(file, new Response(new Blob(parts, { type }), {
        status: 200, headers: { 'Content-Type': type, 'Content-Length': String(size) } }));
    tellStored(file);
    return true;
}

async function runPrecache(signal) {
    const cache = await caches.open(CACHE);
    const files = await mediaList();
    let missing = 0;
    for (const file of files) {
        if (precache.paused || signal.aborted)
            return;
        if (await cache.match(file))
            continue;
        const failed = precache.failures.get(file);
        if (failed && Date.now() < failed.retryAt) {
            missing += 1;
            continue;
        }
        try {
            if (!(await fetchWhole(cache, file, signal)))
                return; // paused
            precache.failures.delete(file);
        } catch (error) {
            if (signal.aborted)
                return; // a newer worker takes over
            // This one later; the others now.
            const tries = (failed ? failed.tries : 0) + 1;
            const wait = RETRY_SECONDS[Math.min(tries, RETRY_SECONDS.length) - 1];
            precache.failures.set(file, { tries, retryAt: Date.now() + wait * 1000 });
            console.warn(`tapes: precaching ${file} failed (${error.message}); again in ${wait} s`);
            missing += 1;
        }
    }
    if (missing) {
        const soonest = Math.min(...[...precache.failures.values()].map((f) => f.retryAt));
        clearTimeout(precache.retryTimer);
        precache.retryTimer = setTimeout(() => startPrecache(), Math.max(1000, soonest - Date.now()));
        return;
    }
    for (const client of await self.clients.matchAll())
        client.postMessage({ type: 'tapes-cached', files: files.length });
}

function startPrecache() {
    if (precache.paused || precache.running || superseded())
        return precache.running;
    precache.abort = new AbortController();
    precache.running = runPrecache(precache.abort.signal)
        .catch((e) => console.warn('tapes: precaching stopped: ' + e.message))
        .finally(() => { precache.running = null; });
    return precache.running;
}

self.addEventListener('message', (event) => {
    const data = event.data || {};
    if (data.type === 'tapes-cache-media') {
        precache.paused = false;
        if (Array.isArray(data.first))
            precache.first = data.first.filter((f) => typeof f === 'string');
        const running = startPrecache();
        if (running)
            event.waitUntil(running);
    } else if (data.type === 'tapes-precache-pause') {
        // The piece under way too: on a slow link it would take the link from the clip's first seconds.
        precache.paused = true;
        if (precache.abort)
            precache.abort.abort();
    } else if (data.type === 'tapes-take-over') {
        self.skipWaiting();
    }
});

// ---- Answering the page -----------------------------------------------------------------------------------------

/// A 206 answer to `range` ("bytes=START-END") cut from a whole cached file: a slice of its Blob, which the browser
/// reads from the cache as the answer streams (read whole into the worker's heap, every range a video asks for
/// cost a copy of its file in the page's process until collected).
async function partial(response, range) {
    const body = await response.blob();
    const match = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
    const size = body.size;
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

/// The network's answer for a media file; when it is the whole file (a 200, or a 206 from byte 0 to the end),
/// a copy goes into the cache as it streams to the page.
async function mediaFromNetwork(cache, request) {
    const response = await fetch(request);
    const range = /^bytes 0-(\d+)\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
    const whole = response.status === 200 || (response.status === 206 && range && Number(range[1]) + 1 === Number(range[2]));
    if (!whole || !response.body)
        return response;
    const [toPage, toCache] = response.body.tee();
    const type = response.headers.get('Content-Type') || '';
    const url = new URL(request.url);
    url.search = '';
    const headersAt = performance.now();
    new Response(toCache).blob().then((blob) => {
        tellThroughput(blob.size, (performance.now() - headersAt) / 1000);
        return cache.put(url.href, new Response(blob, {
            status: 200, headers: { 'Content-Type': type, 'Content-Length': String(blob.size) } }))
            .then(() => tellStored(url.pathname));
    }).catch(() => {}); // cut short: the precache fetches it later
    return new Response(toPage, { status: response.status, statusText: response.statusText, headers: response.headers });
}

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith((async () => {
        const cache = await caches.open(CACHE);
        // A page (any of its addresses: ?rate=, index.html) is the cached './'.
        const cached = () => cache.match(request.mode === 'navigate' ? './' : request, { ignoreSearch: true,
                                                                                         ignoreVary: true });
        if (mediaPath(request.url)) {
            const hit = await cached();
            const range = request.headers.get('range');
            if (hit)
                return range ? partial(hit, range) : hit;
            return mediaFromNetwork(cache, request);
        }
        let response = null;
        try {
            response = await fetch(request);
        } catch (error) {
            const hit = await cached();
            if (hit)
                return hit;
            throw error;
        }
        if (response.ok && response.status === 200) {
            // The shell's own files are kept fresh (a page under another address is not kept twice).
            const url = new URL(request.url);
            if (url.search === '' && (request.mode !== 'navigate' || url.pathname.endsWith('/')))
                await cache.put(request, response.clone());
            return response;
        }
        // The network answered with an error (a 404 or 503 from a broken host): the cached copy if there is one.
        return (await cached()) || response;
    })());
});
