// The DOM side of the browser page: draws what the WebAssembly game describes each frame (objects in data order
// in the 1280x720 canvas, clips as <video>, buttons and text fields as real elements, captions, sandbox ads) and
// hands taps, typed answers, the network and the passing of time back to it.
//
// Time: the game clock follows the playing clip's element (its currentTime, its `ended`), so that the engine and
// the screen agree; with no clip playing it follows the wall clock. It stands still while a full-screen ad is up
// or the page is hidden. `?rate=N` (tests) speeds both up N times (at most 16, the browsers' playback limit).
import createTapes from './tapes_page.js';

const CANVAS_W = 1280;
const CANVAS_H = 720;
const CAPTION_H = 64; // a caption is one sentence: two lines at most
const MAX_FRAME = 0.1; // seconds of wall time one frame may cover (a stall or a background tab)
const STALL = 1.5;     // wall seconds a playing clip may stand still before the clock goes on without it

const params = new URLSearchParams(location.search);
const rate = Math.min(16, Math.max(0.25, Number(params.get('rate')) || 1));
const seedText = params.get('seed') || ''; // checked by the game, by the rule of the command line's --seed
const firstScene = params.get('scene') || '0';

const stage = document.getElementById('stage');
const sceneLayer = document.getElementById('scene');
const banner = document.getElementById('banner');
const captionsBox = document.getElementById('captions');
const adScreen = document.getElementById('adscreen');
const adTitle = document.getElementById('adtitle');
const adNote = document.getElementById('adnote');
const startButton = document.getElementById('start');
const launch = document.getElementById('launch');
const launchError = document.getElementById('launcherror');
const ccButton = document.getElementById('cc');

// What tests and benchmarks read: the last frame's description and counters.
const status = { frames: 0, snapshot: null, started: false, offlineReady: false, durationMismatches: [], seen: new Set() };
window.tapes = status;

function fit() {
    const scale = Math.min(innerWidth / CANVAS_W, innerHeight / CANVAS_H);
    const x = (innerWidth - CANVAS_W * scale) / 2;
    const y = (innerHeight - CANVAS_H * scale) / 2;
    stage.style.transform = `translate(${x}px, ${y}px) scale(${scale})`;
}
addEventListener('resize', fit);
fit();

function rgba(c) {
    return `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3]})`;
}

// ---- Clips: one <video> per source of the scene, opened ahead -------------------------------------------------

const videos = new Map(); // src -> {el, shownBy, lastTime, lastMoved, played, expected}
let manifest = {};
let captionsOn = true;

function vttTime(seconds) {
    const ms = Math.round(seconds * 1000);
    const pad = (n, w) => String(n).padStart(w, '0');
    return `${pad(Math.floor(ms / 3600000), 2)}:${pad(Math.floor(ms / 60000) % 60, 2)}:` +
        `${pad(Math.floor(ms / 1000) % 60, 2)}.${pad(ms % 1000, 3)}`;
}

/// A WebVTT track of the clip's sentences at their times, or of its whole subtitle where it has no cues.
function vttFor(text, cues) {
    const escape = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/-->/g, '--&gt;');
    const body = cues && cues.length
        ? cues.map((c) => `${vttTime(c.start)} --> ${vttTime(c.end)}\n${escape(c.text)}\n`).join('\n')
        : `00:00.000 --> 99:59:59.000\n${escape(text)}\n`;
    return URL.createObjectURL(new Blob([`WEBVTT\n\n${body}`], { type: 'text/vtt' }));
}

function videoFor(src) {
    let v = videos.get(src);
    if (v)
        return v;
    const el = document.createElement('video');
    el.className = 'clip idle';
    el.playsInline = true;
    el.setAttribute('playsinline', '');
    el.preload = 'auto';
    el.src = 'media/' + src;
    el.poster = 'media/' + src.replace(/\.mp4$/, '.jpg');
    el.disableRemotePlayback = true;
    el.playbackRate = rate;
    el.defaultPlaybackRate = rate;
    v = { el, src, lastTime: 0, lastMoved: 0, played: false, subtitle: null, track: null };
    el.addEventListener('loadedmetadata', () => {
        // The manifest's duration (the native probe's) is what the engine times; the element should agree.
        const expected = manifest[src];
        if (expected !== undefined && Math.abs(el.duration - expected) > 0.05) {
            status.durationMismatches.push({ src, expected, actual: el.duration });
            console.warn(`tapes: ${src} lasts ${el.duration} s in the browser, ${expected} s in media/durations.json`);
        }
    });
    sceneLayer.appendChild(el);
    videos.set(src, v);
    return v;
}

function setSubtitle(v, text, cues) {
    if (v.subtitle === text)
        return;
    v.subtitle = text;
    if (v.track) {
        URL.revokeObjectURL(v.track.src);
        v.track.remove();
        v.track = null;
    }
    if (!text)
        return;
    const track = document.createElement('track');
    track.kind = 'captions';
    track.srclang = 'en';
    track.label = 'Captions';
    track.src = vttFor(text, cues);
    v.el.appendChild(track);
    v.track = track;
    // The cue is drawn by the page (over the prompts, above the banner), not inside the video's own box.
    track.track.mode = 'hidden';
}

function setCaptions(on) {
    captionsOn = on;
    ccButton.setAttribute('aria-pressed', String(on));
    if (status.snapshot)
        draw(status.snapshot);
}
ccButton.addEventListener('click', () => setCaptions(!captionsOn));

function playElement(v) {
    const p = v.el.play();
    if (p && p.catch)
        p.catch((e) => {
            if (e.name !== 'AbortError')
                console.warn(`tapes: ${v.src} does not play: ${e.message}`);
        });
}

// ---- Objects ----------------------------------------------------------------------------------------------------

const elements = new Map(); // path -> {box, parts}
let game = null;
let frozen = false; // a full-screen ad is up

function place(el, o, z) {
    el.style.left = o.x + 'px';
    el.style.top = o.y + 'px';
    el.style.width = o.w + 'px';
    el.style.height = o.h + 'px';
    el.style.zIndex = String(z);
}

function elementFor(o) {
    let e = elements.get(o.path);
    if (e)
        return e;
    const box = document.createElement('div');
    box.className = 'object';
    box.dataset.path = o.path;
    e = { box, image: null, button: null, field: null, input: null, label: null };
    if (o.image) {
        e.image = document.createElement('div');
        e.image.style.position = 'absolute';
        e.image.style.inset = '0';
        box.appendChild(e.image);
    }
    if (o.button) {
        e.button = document.createElement('button');
        e.button.type = 'button';
        e.button.className = 'control' + (o.image ? ' filled' : '');
        e.button.addEventListener('click', () => {
            if (game && !frozen) {
                game.click(o.path);
                answerNow();
            }
        });
        box.appendChild(e.button);
    }
    if (o.field) {
        const form = document.createElement('form');
        form.className = 'field';
        form.noValidate = true;
        const input = document.createElement('input');
        input.type = 'text';
        input.name = o.path;
        input.autocomplete = 'off';
        input.setAttribute('autocapitalize', 'off');
        input.setAttribute('autocorrect', 'off');
        input.spellcheck = false;
        input.enterKeyHint = 'go';
        input.setAttribute('enterkeyhint', 'go');
        input.style.fontSize = Math.min(40, Math.max(12, o.h * 0.5)) + 'px';
        form.appendChild(input);
        form.addEventListener('submit', (event) => {
            event.preventDefault();
            if (!game || frozen)
                return;
            game.submit(o.path, input.value);
            input.value = '';
            answerNow();
        });
        box.appendChild(form);
        e.field = form;
        e.input = input;
    }
    if (o.label) {
        e.label = document.createElement('div');
        e.label.className = 'label';
        e.label.style.position = 'absolute';
        e.label.style.inset = '0';
        box.appendChild(e.label);
    }
    sceneLayer.appendChild(box);
    elements.set(o.path, e);
    return e;
}

function drawObject(o, z, seen) {
    seen.add(o.path);
    status.seen.add(o.path);
    const e = elementFor(o);
    place(e.box, o, z);
    if (e.image && o.image)
        e.image.style.background = rgba(o.image);
    if (e.button && o.button) {
        e.button.disabled = !o.button.enabled;
        e.button.setAttribute('aria-label', o.button.label || o.path.split('/').pop());
    }
    if (e.input && o.field) {
        e.input.placeholder = o.field.placeholder;
        if (document.activeElement !== e.input && e.input.value !== o.field.text)
            e.input.value = o.field.text;
    }
    if (e.label && o.label) {
        if (e.label.textContent !== o.label.text)
            e.label.textContent = o.label.text;
        e.label.style.fontSize = o.label.size + 'px';
        e.label.style.color = rgba(o.label.colour);
    }
    if (o.clip)
        drawClip(o, z);
}

function drawClip(o, z) {
    const c = o.clip;
    const v = videoFor(c.src);
    v.shownBy = o.path;
    v.el.loop = c.loop;
    place(v.el, o, z);
    setSubtitle(v, c.subtitle, c.cues);
    if (c.playing) {
        v.played = true;
        // A clip started again (or a seek the element missed): put the element where the engine is.
        if (v.enginePosition !== undefined && c.position + 0.25 < v.enginePosition) {
            v.el.currentTime = c.position;
            v.lastTime = c.position;
        }
        if (v.el.paused && !frozen && !document.hidden)
            playElement(v);
    } else if (!v.el.paused) {
        v.el.pause(); // the last frame stays under the prompt
    }
    v.enginePosition = c.position;
    v.enginePlaying = c.playing;
    // A clip shows a picture once it has been played; before that, nothing (the poster waits underneath).
    v.el.classList.toggle('idle', !v.played);
}

function draw(snap) {
    const seen = new Set();
    const shownClips = new Set();
    snap.objects.forEach((o, i) => {
        drawObject(o, i + 1, seen);
        if (o.clip)
            shownClips.add(o.clip.src);
    });
    for (const [path, e] of elements) {
        if (!seen.has(path)) {
            e.box.remove();
            elements.delete(path);
        }
    }
    for (const src of snap.clips)
        videoFor(src); // opened ahead: the next clip's first frame is there when the answer comes
    for (const [src, v] of videos) {
        if (!shownClips.has(src)) {
            // Hidden: stopped and rewound; it draws nothing until it plays again.
            if (!v.el.paused)
                v.el.pause();
            v.played = false;
            v.enginePosition = undefined;
            v.el.classList.add('idle');
            if (!snap.clips.includes(src)) {
                v.el.removeAttribute('src');
                v.el.load();
                v.el.remove();
                videos.delete(src);
            }
        }
    }

    const ads = snap.ads;
    banner.hidden = ads.banners.length === 0;
    if (!banner.hidden)
        banner.textContent = 'TEST BANNER — ' + ads.banners.join(', ');
    const covered = ads.fullScreen !== null || ads.debugger;
    adScreen.hidden = !covered;
    adScreen.classList.toggle('debugger', !ads.fullScreen && ads.debugger);
    if (ads.fullScreen !== null) {
        adTitle.textContent = 'TEST AD — ' + ads.fullScreen;
        adNote.textContent = 'sandbox ad network';
    } else if (ads.debugger) {
        adTitle.textContent = 'Mediation debugger';
        adNote.textContent = 'sandbox ad network: test mode';
    }
    // Captions: the sentence being spoken now (the engine times it by the clips' cues).
    const caption = captionsOn && !covered ? snap.captions : '';
    captionsBox.hidden = !caption;
    if (caption && captionsBox.textContent !== caption)
        captionsBox.textContent = caption;
    // In the band below the prompts, or moved up above a shown control (its question, buttons, field) that it
    // would cover, so that it never hides the answer.
    let top = (banner.hidden ? CANVAS_H : CANVAS_H - 56) - CAPTION_H - 8;
    for (let moved = true; moved && top > 0;) {
        moved = false;
        for (const o of snap.objects) {
            if ((o.button || o.field || o.label) && o.y < top + CAPTION_H && top < o.y + o.h &&
                o.x < 1190 && 90 < o.x + o.w && o.w * o.h < CANVAS_W * CANVAS_H / 2) {
                top = Math.max(0, o.y - CAPTION_H - 12);
                moved = true;
            }
        }
    }
    captionsBox.style.top = top + 'px';
    if (covered !== frozen) {
        frozen = covered;
        for (const v of videos.values()) {
            if (frozen && !v.el.paused)
                v.el.pause();
        }
    }
}

document.getElementById('adclose').addEventListener('click', () => {
    if (game)
        game.closeAd();
});

// ---- The clock --------------------------------------------------------------------------------------------------

let lastWall = null;

/// Game seconds for this frame: the playing clip's progress when there is one, else wall time.
function frameTime(wallDt) {
    if (frozen || document.hidden)
        return 0;
    const now = performance.now() / 1000;
    for (const v of videos.values()) {
        if (!v.enginePlaying || v.el.paused && !v.el.ended)
            continue;
        const el = v.el;
        const t = el.currentTime;
        let dt = t - v.lastTime;
        if (dt < 0 && el.loop)
            dt += el.duration; // wrapped round
        v.lastTime = t;
        if (el.ended && !el.loop) {
            // The element reached its end: the engine's clip ends now too.
            const remaining = (manifest[v.src] ?? el.duration) - (v.enginePosition ?? 0);
            return Math.max(dt, remaining + 1e-6, 0);
        }
        if (dt > 0) {
            v.lastMoved = now;
            return Math.min(dt, MAX_FRAME * rate);
        }
        if (now - v.lastMoved < STALL)
            return 0; // buffering: the engine waits for the picture
        return wallDt * rate;
    }
    return wallDt * rate;
}

function tick(ms) {
    const wall = ms / 1000;
    const wallDt = lastWall === null ? 0 : Math.min(MAX_FRAME, Math.max(0, wall - lastWall));
    lastWall = wall;
    step(frameTime(wallDt));
    requestAnimationFrame(tick);
}

/// Runs the input at once, in a frame of no game time, so that the clip an answer starts is asked to play
/// inside the tap itself (the first frame comes a frame sooner, and the browser counts it as the tap's).
function answerNow() {
    if (status.started)
        step(0);
}

function step(dt) {
    const snap = JSON.parse(game.frame(dt));
    status.snapshot = snap;
    status.frames += 1;
    draw(snap);
    for (const v of videos.values()) {
        if (v.enginePlaying && v.el.paused && !v.el.ended)
            v.lastTime = v.el.currentTime;
    }
}

document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
        for (const v of videos.values())
            if (!v.el.paused)
                v.el.pause();
    }
    lastWall = null;
});

// ---- The device -------------------------------------------------------------------------------------------------

addEventListener('online', () => game && game.setOnline(true));
addEventListener('offline', () => game && game.setOnline(false));

// ---- Start ------------------------------------------------------------------------------------------------------

function fail(message) {
    launch.hidden = false;
    launchError.hidden = false;
    launchError.textContent = message;
    startButton.disabled = true;
    startButton.textContent = 'Cannot start';
    console.error('tapes: ' + message);
}

async function boot() {
    const [module, manifestText, captionsText] = await Promise.all([
        createTapes({
            print: (line) => console.log(line),
            printErr: (line) => console.warn(line),
        }),
        fetch('media/durations.json').then((r) => {
            if (!r.ok)
                throw new Error(`media/durations.json: ${r.status} ${r.statusText}`);
            return r.text();
        }),
        // Optional: without it clips show their whole subtitle as the caption.
        fetch('media/captions.json').then((r) => (r.ok ? r.text() : '')).catch(() => ''),
    ]);
    manifest = JSON.parse(manifestText).clips || {};
    game = new module.Game();
    status.wasmMemoryBytes = () => module.HEAP8.buffer.byteLength;
    startButton.disabled = false;
    startButton.textContent = 'Tap to start';
    performance.mark('tapes-launch-card');
    startButton.addEventListener('click', () => {
        const error = game.start(manifestText, captionsText, seedText, navigator.onLine, firstScene);
        if (error) {
            fail(error);
            return;
        }
        launch.hidden = true;
        status.started = true;
        // The first frame runs inside the tap, so that its clips start playing (with sound) under the gesture.
        step(0);
        requestAnimationFrame(tick);
    }, { once: true });
}

boot().catch((e) => fail(e.message || String(e)));

if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data && event.data.type === 'tapes-cached')
            status.offlineReady = true;
    });
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then((registration) => {
        if (registration.active)
            registration.active.postMessage({ type: 'tapes-cache-media' });
    }).catch((e) => console.warn('tapes: no offline copy: ' + e.message));
}
