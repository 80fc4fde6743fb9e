// The DOM side of the browser page: draws what the WebAssembly game describes each frame (objects in data order,
// placed by layout.js: the 1280x720 canvas scaled on a desktop screen, by screen role on a phone; clips as <video>,
// buttons and text fields as real elements, captions, sandbox ads, dialogs over what they cover) and hands taps,
// typed answers, the network and the passing of time back to it.
//
// Time: the game clock follows the watched clip's element (clips.js), so that the engine and the screen agree;
// with no clip playing it follows the wall clock. It stands still while a full-screen ad is up
// or the page is hidden. `?rate=N` (tests) speeds both up N times (at most 16, the browsers' playback limit).
//
// Work only on change: a game frame carries only what changed (page.h), which the page applies to its model of the
// frame (status.snapshot) and draws alone. The page runs a frame only when something can have changed: while a clip
// is watched, every tenth of a second and when a caption or line of it is due (every animation frame as it starts,
// near its end and while it waits for data; the browser shows its pictures without the page); else when the game
// has something due (its "due"), on input, when a clip's data comes in, and when the page is shown again; a resize
// or the captions button lays out and draws again without a game frame. At a prompt with nothing playing it sleeps.
import createTapes from './tapes_page.js';
import { layout, shownDialogs, LINE_HEIGHT } from './layout.js';
import { createClips } from './clips.js';

const MAX_FRAME = 0.1; // seconds of wall time one frame may cover (a background tab)

const params = new URLSearchParams(location.search);
const rate = Math.min(16, Math.max(0.25, Number(params.get('rate')) || 1));
const seedText = params.get('seed') || ''; // checked by the game, by the rule of the command line's --seed
const firstScene = params.get('scene') || '0';
const startAt = params.get('at') || ''; // a prompt to start at, as --at (the way there is played unseen)
/// A page that follows the writer's saves (tools/web.sh --watch stamps it true): see watchData.
const WATCH = false;
let watchedGeneration = 0; // the watcher's generation the page plays (a watched page's media addresses end in it)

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
const retryButton = document.getElementById('retry');
const updateNotice = document.getElementById('update');

// What tests and benchmarks read: the last frame's description and counters.
const status = { frames: 0, snapshot: null, started: false, offlineReady: false, durationMismatches: [], seen: new Set() };
window.tapes = status;

// ---- The screen: its size, the part above the on-screen keyboard, the safe areas ---------------------------------

/// The safe-area insets (a phone's notch and rounded corners), read from CSS env() through a probe element.
const safeProbe = document.createElement('div');
safeProbe.id = 'safeprobe';
document.body.appendChild(safeProbe);
let safeInsets = null;

/// Text measured as the page lays it out (a label's font, line height and wrapping), cached.
const measurer = document.createElement('div');
measurer.id = 'measure';
measurer.className = 'label';
measurer.setAttribute('aria-hidden', 'true');
document.body.appendChild(measurer);
const measured = new Map();
function measure(text, px, width) {
    const key = `${px}|${Math.round(width)}|${text}`;
    let size = measured.get(key);
    if (!size) {
        measurer.style.fontSize = px + 'px';
        measurer.style.width = width > 0 ? Math.max(1, Math.floor(width)) + 'px' : 'max-content';
        measurer.style.whiteSpace = width > 0 ? 'pre-wrap' : 'pre';
        measurer.textContent = text || ' ';
        const r = measurer.getBoundingClientRect();
        size = { w: r.width, h: Math.max(r.height, px * LINE_HEIGHT) };
        if (measured.size > 2000)
            measured.clear();
        measured.set(key, size);
    }
    return size;
}

function screenNow() {
    if (!safeInsets) {
        const c = getComputedStyle(safeProbe);
        safeInsets = { top: parseFloat(c.paddingTop) || 0, right: parseFloat(c.paddingRight) || 0,
                       bottom: parseFloat(c.paddingBottom) || 0, left: parseFloat(c.paddingLeft) || 0 };
    }
    const width = document.documentElement.clientWidth || innerWidth;
    const height = innerHeight;
    const vv = window.visualViewport;
    // The visual viewport is what stays above an on-screen keyboard; while the player zooms in, the layout one.
    const view = vv && vv.scale < 1.01
        ? { x: vv.offsetLeft, y: vv.offsetTop, w: Math.min(vv.width, width), h: Math.min(vv.height, height) }
        : { x: 0, y: 0, w: width, h: height };
    return { width, height, view, safe: safeInsets };
}

let currentLayout = null;
let layoutKey = '';
let screenState = screenNow();

/// The screen changed (a rotation, a resized window, the keyboard coming or going): lay out again at once.
function screenChanged() {
    safeInsets = null;
    screenState = screenNow();
    layoutKey = '';
    if (status.snapshot)
        draw(null);
}
addEventListener('resize', screenChanged);
addEventListener('orientationchange', screenChanged);
if (window.visualViewport) {
    visualViewport.addEventListener('resize', screenChanged);
    visualViewport.addEventListener('scroll', screenChanged);
}

/// What the layout reads of an object: its place and its label's text and size.
const layoutPart = (o) => `${o.x}|${o.y}|${o.w}|${o.h}|${o.label ? o.label.text + '\u0001' + o.label.size : ''}`;
const layoutParts = new Map(); // path -> layoutPart when the layout was last made

/// The layout for this frame's objects, computed again only when what it depends on changed (`changes`: what this
/// frame changed, null for everything). True when it was made again.
function relayout(snap, caption, bannerShown, changes) {
    const key = [screenState.width, screenState.height, screenState.view.x, screenState.view.y, screenState.view.w,
                 screenState.view.h, captionsOn, bannerShown, Boolean(caption), !updateNotice.hidden].join('\u0002');
    let moved = !changes || changes.order;
    if (!moved)
        for (const path of changes.objects)
            if (layoutParts.get(path) !== layoutPart(byPath.get(path))) {
                moved = true;
                break;
            }
    if (moved || key !== layoutKey || !currentLayout) {
        layoutKey = key;
        layoutParts.clear();
        for (const o of snap.objects)
            layoutParts.set(o.path, layoutPart(o));
        const started = performance.now();
        currentLayout = layout(snap.objects, { ...screenState, caption, banner: bannerShown, captionsOn, measure,
                                               notice: !updateNotice.hidden, sentences });
        status.layout = { mode: currentLayout.mode, picture: currentLayout.picture, ms: performance.now() - started };
        document.documentElement.dataset.layout = currentLayout.mode;
        return true;
    }
    return false;
}

function rgba(c) {
    return `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3]})`;
}

// ---- Clips (clips.js) --------------------------------------------------------------------------------------------

let manifest = {};
let renditionLadders = {}; // clip source -> its renditions, the lightest first (media/renditions.json)
let soundLadders = {};     // clip source -> its sounds, the lightest first
let captionsOn = true;
const clips = createClips({
    layer: sceneLayer, place, rate, status, manifest: () => manifest,
    // The service worker precaches the other clips only while no clip on screen or ahead needs the network.
    network: (busy, sceneClips) => precache(busy ? { type: 'tapes-precache-pause' } : {
        type: 'tapes-cache-media', first: sceneClips.map((src) => 'media/' + src) }),
    wake: () => requestFrame(),
    // Each clip's renditions, and how tall its picture is drawn in the screen's own pixels.
    renditions: () => renditionLadders,
    sounds: () => soundLadders,
    drawnHeight: () => ((currentLayout && currentLayout.picture ? currentLayout.picture.h : innerHeight) *
                        (window.devicePixelRatio || 1)),
    // A watched page's clips may be made again under their names: each generation's addresses are new ones.
    version: () => (WATCH ? `?v=${watchedGeneration}` : ''),
});

function setCaptions(on) {
    captionsOn = on;
    ccButton.setAttribute('aria-pressed', String(on));
    if (status.snapshot)
        draw(null);
}
ccButton.addEventListener('click', () => setCaptions(!captionsOn));

// ---- Objects ----------------------------------------------------------------------------------------------------

const elements = new Map(); // path -> {box, image, button, field, input, label, text}
let game = null;
let frozen = false; // a full-screen ad is up

/// Puts an object's element (its box, or a clip's <video>) where this frame's layout has the object; the styles are
/// written only when they change (a clip is placed every frame).
const placed = new WeakMap(); // element -> the box and z it was last given
function place(el, o, z) {
    const r = (currentLayout && currentLayout.boxes.get(o.path)) || { x: 0, y: 0, w: 0, h: 0, hidden: true };
    const was = placed.get(el);
    if (!was || was.r !== r || was.z !== z) {
        placed.set(el, { r, z });
        el.style.left = r.x + 'px';
        el.style.top = r.y + 'px';
        el.style.width = Math.max(0, r.w) + 'px';
        el.style.height = Math.max(0, r.h) + 'px';
        el.style.zIndex = String(z);
    }
    return r;
}

/// What parts an object's element has: another scene's object at the same path may have others.
const kindsOf = (o) => `${Boolean(o.image)}${Boolean(o.button)}${Boolean(o.field)}${Boolean(o.label)}${o.image && o.button ? 'f' : ''}`;

/// The element of an object, made the first time it is shown and put after the element of the object before it
/// in data order, so that Tab walks the controls in the scene's order.
function elementFor(o, after) {
    let e = elements.get(o.path);
    if (e && e.kinds === kindsOf(o))
        return e;
    if (e) {
        e.box.remove();
        elements.delete(o.path);
    }
    const box = document.createElement('div');
    box.className = 'object';
    box.dataset.path = o.path;
    e = { box, image: null, button: null, field: null, input: null, label: null, text: null, fit: '', kinds: kindsOf(o) };
    if (o.image) {
        e.image = document.createElement('div');
        e.image.className = 'fill';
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
        input.inputMode = 'text';
        input.enterKeyHint = 'go';
        input.setAttribute('enterkeyhint', 'go');
        // An answer, not prose: no capital letter, correction, suggestion or added space or full stop from the
        // phone's keyboard. What the player types goes to the game as it is (the game lower-cases it and compares
        // it whole: a trailing space is a character like any other).
        input.setAttribute('autocapitalize', 'none');
        input.setAttribute('autocorrect', 'off');
        input.setAttribute('writingsuggestions', 'false');
        input.spellcheck = false;
        form.appendChild(input);
        form.addEventListener('submit', (event) => {
            event.preventDefault();
            if (!game || frozen)
                return;
            // The text stays in the field, and the field keeps the focus: after a wrong word the player mends it
            // or types another (the desktop window does the same). A right one hides the prompt.
            game.submit(o.path, input.value);
            answerNow();
        });
        box.appendChild(form);
        e.field = form;
        e.input = input;
    }
    if (o.label) {
        e.label = document.createElement('div');
        e.label.className = 'label';
        e.text = document.createElement('span');
        e.label.appendChild(e.text);
        box.appendChild(e.label);
    }
    if (after && after.isConnected)
        after.after(box);
    else
        sceneLayer.prepend(box);
    elements.set(o.path, e);
    return e;
}

/// Labels whose text, size or box changed this frame: fitted together once the frame's objects are placed.
const unfitted = [];

/// Gives a label its text size; fitLabels() then shrinks the ones that overflow their box.
function sizeText(e, font) {
    const key = `${font}|${e.box.style.width}|${e.box.style.height}|${e.text.textContent}`;
    if (e.fit === key)
        return;
    e.fit = key;
    e.label.style.fontSize = font + 'px';
    e.font = font;
    unfitted.push(e);
}

/// Shrinks each label's text that does not fit its box (never below 14 px): a canvas box whose text is longer
/// than its author allowed for. All are measured in one layout; only those that overflow are measured again.
function fitLabels() {
    if (!unfitted.length)
        return;
    const over = (e) => {
        const box = e.label.getBoundingClientRect();
        const r = e.text.getBoundingClientRect();
        return r.height > box.height + 0.5 || r.width > box.width + 0.5;
    };
    const overflowing = unfitted.filter((e) => e.box.isConnected && over(e));
    unfitted.length = 0;
    for (const e of overflowing) {
        const min = Math.min(e.font, 14);
        let size = e.font;
        while (size > min && over(e)) {
            size = Math.max(min, size - 1);
            e.label.style.fontSize = size + 'px';
        }
    }
}

function drawObject(o, z, seen, after) {
    seen.add(o.path);
    status.seen.add(o.path);
    const e = elementFor(o, after);
    const r = place(e.box, o, z);
    e.box.hidden = Boolean(r.hidden);
    if (e.image && o.image)
        e.image.style.background = rgba(o.image);
    if (e.button && o.button) {
        e.button.disabled = !o.button.enabled;
        e.button.setAttribute('aria-label', o.button.label || o.path.split('/').pop());
    }
    if (e.input && o.field) {
        e.input.placeholder = o.field.placeholder;
        e.input.setAttribute('aria-label', o.field.placeholder || 'Answer');
        e.input.style.fontSize = (r.font || 18) + 'px';
        if (document.activeElement !== e.input && e.input.value !== o.field.text)
            e.input.value = o.field.text;
    }
    if (e.label && o.label) {
        if (e.text.textContent !== o.label.text)
            e.text.textContent = o.label.text;
        e.label.style.color = rgba(o.label.colour);
        sizeText(e, r.font || o.label.size);
    }
    return e.box;
}

/// Draws the frame: everything after a resize (`changes` null) or when the layout moved, else only the objects this
/// frame changed; the clips every frame (they follow the clock).
function draw(changes) {
    const snap = model;
    const ads = snap.ads;
    const covered = ads.fullScreen !== null || ads.debugger;
    // Captions: the sentence being spoken now (the engine times it by the clips' cues).
    const caption = captionsOn && !covered ? snap.captions : '';
    const everything = relayout(snap, caption, ads.banners.length > 0, changes) || !changes || changes.order;
    if (everything) {
        const seen = new Set();
        let after = null;
        snap.objects.forEach((o, i) => {
            after = drawObject(o, i + 1, seen, after);
        });
        for (const [path, e] of elements) {
            if (!seen.has(path)) {
                e.box.remove();
                elements.delete(path);
            }
        }
    } else {
        for (const path of changes.objects)
            drawObject(byPath.get(path), indexOf.get(path) + 1, new Set(), null);
    }
    for (const [o, z] of clipObjects)
        clips.drawClip(o, z);
    fitLabels();
    const settled = !everything && !changes.objects.size && !changes.ads && !changes.captions;
    frozen = covered;
    if (!settled)
        drawAround(snap, ads, covered, caption);
    drawLines(); // in step with the clip: its position moves in frames that change nothing else
    clips.afterDraw(snap, frozen);
    maybeTakeOver();
    keepBackEntry();
}

/// What is drawn around the objects: the banner, the ad screen, the captions, the overlays and the focus.
function drawAround(snap, ads, covered, caption) {
    banner.hidden = ads.banners.length === 0;
    if (!banner.hidden) {
        banner.textContent = 'TEST BANNER — ' + ads.banners.join(', ');
        putAt(banner, currentLayout.banner);
    }
    adScreen.hidden = !covered;
    adScreen.classList.toggle('debugger', !ads.fullScreen && ads.debugger);
    if (ads.fullScreen !== null) {
        adTitle.textContent = 'TEST AD — ' + ads.fullScreen;
        adNote.textContent = 'sandbox ad network';
    } else if (ads.debugger) {
        adTitle.textContent = 'Mediation debugger';
        adNote.textContent = 'sandbox ad network: test mode';
    }
    // Where the layout has room for them: below the picture on an upright phone, above the prompt sideways, in
    // the canvas's band below the prompts (or above a control they would cover) on a desktop screen.
    const captionsAt = currentLayout.captions;
    captionsBox.hidden = !caption || !captionsAt;
    if (!captionsBox.hidden) {
        if (captionsBox.textContent !== caption)
            captionsBox.textContent = caption;
        putAt(captionsBox, captionsAt);
        captionsBox.style.fontSize = captionsAt.font + 'px';
    }
    drawOverlays(snap, covered);
}

function putAt(el, r) {
    el.style.left = r.x + 'px';
    el.style.top = r.y + 'px';
    el.style.width = r.w + 'px';
    el.style.height = r.h + 'px';
}

// ---- The clip's lines, as text beside the picture --------------------------------------------------------------

// A clip's picture shows lines of text (tools/make_media.py draws them, one after the other as the narration goes
// on); on a phone held upright they are a few pixels high. media/lines.json gives each clip's lines with the moment
// each appears, and the page writes those the clip shows by now in the free band under the bar (layout.js,
// `lines`), at the captions' size: the latest that fit.
const linesBox = document.getElementById('lines');
let screenLines = {};  // clip source -> [{start, text, kind}]
let sentences = [];    // every caption of the media: the captions' band is as tall as the longest needs
let linesShown = '';   // what linesBox holds: its key

/// The lines manifest, checked: a bad entry is left out, named on the console (the lines are an extra).
function readScreenLines(text) {
    const out = {};
    if (!text)
        return out;
    let clips;
    try {
        clips = JSON.parse(text).clips;
    } catch (error) {
        console.warn(`tapes: media/lines.json: ${error.message}; the clips' lines are shown in their pictures only`);
        return out;
    }
    for (const [src, lines] of Object.entries(clips && typeof clips === 'object' ? clips : {})) {
        const good = Array.isArray(lines) && lines.every((l) => l && typeof l.text === 'string' &&
                                                          typeof l.start === 'number' && l.start >= 0);
        if (good)
            out[src] = lines;
        else
            console.warn(`tapes: media/lines.json: /clips/${src.replace(/~/g, '~0').replace(/\//g, '~1')}: ` +
                         'expected a list of {"start": seconds, "text": ...}; that clip\'s lines are left out');
    }
    return out;
}

/// Every sentence of the captions manifest (the game checks the file itself when it starts).
function captionSentences(text) {
    try {
        const clips = JSON.parse(text || '{}').clips || {};
        return Object.values(clips).flatMap((cues) => (Array.isArray(cues) ? cues : []))
            .map((c) => (c && typeof c.text === 'string' ? c.text : '')).filter(Boolean);
    } catch (error) {
        return [];
    }
}

/// The lines of the clip on top, as far as it has played, in the layout's band; the earliest go where not all fit.
function drawLines() {
    const band = currentLayout.lines;
    const top = clipObjects.length ? clipObjects[clipObjects.length - 1][0] : null;
    const all = band && top ? screenLines[top.clip.src] || [] : [];
    const shown = all.filter((l) => l.start <= top.clip.position + 1e-3);
    const width = band ? band.w - 16 : 0;
    let room = band ? band.h : 0;
    let first = shown.length;
    while (first > 0) {
        const h = measure(shown[first - 1].text, band.font, width).h;
        if (h > room)
            break;
        room -= h;
        first -= 1;
    }
    const fitting = shown.slice(first);
    const key = band ? `${band.x}|${band.y}|${band.w}|${band.h}|${top.clip.src}|${first}|${shown.length}` : '';
    if (key === linesShown)
        return;
    linesShown = key;
    linesBox.hidden = fitting.length === 0;
    linesBox.replaceChildren(...fitting.map((l) => {
        const line = document.createElement('div');
        line.className = l.kind || 'line';
        line.textContent = l.text;
        return line;
    }));
    if (!linesBox.hidden) {
        putAt(linesBox, band);
        linesBox.style.fontSize = band.font + 'px';
    }
}

// ---- Overlays: the ad screen and dialogs over what they cover; focus; CC; the wake lock ------------------------

const adClose = document.getElementById('adclose');
/// A tap that lands on the ad's Close this soon after the ad came up was meant for what was under it (a double tap
/// on Hint): Close takes taps only after it.
const CLOSE_DELAY_MS = 500;
const overlays = []; // the open overlays, bottom first: {key, returnTo}, key a dialog's path or 'ad'
let adUp = false;
let promptControls = new Set();

adClose.addEventListener('click', () => {
    if (game) {
        game.closeAd();
        requestFrame();
    }
});

// How the player is playing, for the focus ring: a focus moved by the page (to a prompt's first answer, into a
// dialog) shows its ring to a player on the keyboard, not to one who taps or clicks (on a touch screen a ring
// on an answer reads as a suggestion).
addEventListener('pointerdown', () => {
    document.documentElement.dataset.input = 'pointer';
}, true);
addEventListener('keydown', (event) => {
    // Moving about: Tab anywhere, Enter, Space, the arrows and Escape outside a text field (typing an answer, on a
    // phone's keyboard too, is not).
    const typing = event.target instanceof HTMLInputElement;
    if (event.key === 'Tab' || (!typing && /^(Enter| |Escape|Arrow.*)$/.test(event.key)))
        document.documentElement.dataset.input = 'keyboard';
}, true);

/// An element that can take the focus now.
function focusable(el) {
    return el && el.isConnected && !el.disabled && !el.closest('[inert], [hidden]');
}

function focusOn(el) {
    if (focusable(el) && document.activeElement !== el)
        el.focus({ preventScroll: true });
}

/// The first enabled control (a text field first) among the objects under `root` ('' for anywhere), in data
/// order; `only`: a set of paths to choose from.
function firstControl(snap, under, only) {
    let button = null;
    for (const o of snap.objects) {
        if (!under(o.path) || (only && !only.has(o.path)))
            continue;
        const e = elements.get(o.path);
        if (e && e.input && focusable(e.input))
            return e.input;
        if (!button && e && e.button && focusable(e.button))
            button = e.button;
    }
    return button;
}

/// Opens and closes overlays: an overlay that comes up takes the focus (a dialog's first button, the ad's Close);
/// one that goes gives it back to the shown prompt's field, or else to where it was.
function syncOverlays(snap, keys) {
    let restore;
    for (let i = overlays.length - 1; i >= 0; i--) {
        if (!keys.includes(overlays[i].key)) {
            restore = overlays[i].returnTo;
            overlays.splice(i, 1);
        }
    }
    let opened = null;
    for (const key of keys) {
        if (!overlays.some((o) => o.key === key)) {
            overlays.push({ key, returnTo: document.activeElement });
            opened = key;
        }
    }
    const top = overlays.length ? overlays[overlays.length - 1].key : null;
    if (opened === 'ad') {
        adScreen.focus({ preventScroll: true });
    } else if (opened) {
        focusOn(firstControl(snap, (p) => p === opened || p.startsWith(opened + '/')));
    } else if (restore !== undefined) {
        const field = top ? null : firstControl(snap, (p) => promptControls.has(p));
        const back = field && field.tagName === 'INPUT' ? field : restore;
        if (focusable(back))
            focusOn(back);
        else if (top && top !== 'ad')
            focusOn(firstControl(snap, (p) => p === top || p.startsWith(top + '/')));
    }
}

// A list of the game's (the menu's tapes) scrolls by whole rows: the engine shows the window of rows and hides the
// rest, so the page's wheel, swipes and keys only ask it to. Each takes what a list takes and leaves the rest to the
// browser (the page itself does not scroll).
const kWheelRow = 100;   // pixels of wheel travel a row (a notch is about 100)
const kSwipeRow = 48;    // CSS pixels of a finger's travel a row
let wheelTravel = 0;
let swipeFrom = null;

/// The path of the object the element is in, or '' (then the one list shown takes it).
const pathAt = (el) => (el && el.closest ? el.closest('[data-path]')?.dataset.path : '') || '';

function scrollRows(el, rows) {
    if (!game || frozen || rows === 0 || overlays.length)
        return false;
    const taken = game.scroll(pathAt(el), rows);
    if (taken)
        requestFrame();
    return taken;
}

sceneLayer.addEventListener('wheel', (event) => {
    wheelTravel += event.deltaMode === 1 ? event.deltaY * 40 : event.deltaMode === 2 ? event.deltaY * 400 : event.deltaY;
    const rows = Math.trunc(wheelTravel / kWheelRow);
    if (rows !== 0 && scrollRows(event.target, rows)) {
        wheelTravel -= rows * kWheelRow;
        event.preventDefault();
    } else if (rows !== 0) {
        wheelTravel = 0;
    }
}, { passive: false });

sceneLayer.addEventListener('touchstart', (event) => {
    swipeFrom = event.touches.length === 1 ? event.touches[0].clientY : null;
}, { passive: true });
sceneLayer.addEventListener('touchmove', (event) => {
    if (swipeFrom === null || event.touches.length !== 1)
        return;
    const y = event.touches[0].clientY;
    // A finger moved up scrolls down, as a list follows the finger.
    const rows = Math.trunc((swipeFrom - y) / kSwipeRow);
    if (rows !== 0 && scrollRows(event.target, rows)) {
        swipeFrom -= rows * kSwipeRow;
        event.preventDefault();
    }
}, { passive: false });
sceneLayer.addEventListener('touchend', () => { swipeFrom = null; }, { passive: true });

document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement || event.altKey || event.ctrlKey || event.metaKey)
        return;
    const rows = { PageDown: 3, PageUp: -3, ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (rows && scrollRows(document.activeElement, rows))
        event.preventDefault();
});

/// Tab and Shift+Tab go round the top overlay's controls and never reach what it covers.
document.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || !overlays.length)
        return;
    const top = overlays[overlays.length - 1].key;
    const inside = top === 'ad'
        ? [...adScreen.querySelectorAll('button')]
        : [...sceneLayer.querySelectorAll('button, input')].filter((el) => {
            const path = el.closest('[data-path]')?.dataset.path || '';
            return path === top || path.startsWith(top + '/');
        });
    const ring = inside.filter(focusable);
    event.preventDefault();
    if (!ring.length)
        return;
    const at = ring.indexOf(document.activeElement);
    const next = at < 0 ? 0 : (at + (event.shiftKey ? ring.length - 1 : 1)) % ring.length;
    ring[next].focus();
}, true);

function drawOverlays(snap, covered) {
    const dialogs = shownDialogs(snap.objects);
    const topDialog = dialogs.length ? dialogs[dialogs.length - 1] : '';
    // What lies behind the top overlay takes neither taps nor keys, and is not read out.
    if (sceneLayer.inert !== covered)
        sceneLayer.inert = covered;
    for (const [path, e] of elements) {
        const behind = Boolean(topDialog) && !(path === topDialog || path.startsWith(topDialog + '/'));
        if (e.box.inert !== behind)
            e.box.inert = behind;
    }
    const ccInert = covered || Boolean(topDialog);
    if (ccButton.inert !== ccInert)
        ccButton.inert = ccInert;
    if (banner.inert !== covered)
        banner.inert = covered;

    // CC only where a clip can give captions.
    const cc = currentLayout.cc;
    ccButton.hidden = !cc;
    if (cc)
        putAt(ccButton, cc);

    if (covered && !adUp) {
        adClose.disabled = true;
        setTimeout(() => {
            if (!adScreen.hidden) {
                adClose.disabled = false;
                if (overlays.length && overlays[overlays.length - 1].key === 'ad')
                    focusOn(adClose);
            }
        }, CLOSE_DELAY_MS);
    }
    adUp = covered;

    // A prompt that comes up takes the focus: its text field, or its first answer.
    const prompt = new Set(snap.objects.filter((o) => o.role === 'prompt' && (o.button || o.field)).map((o) => o.path));
    const keys = dialogs.concat(covered ? ['ad'] : []);
    const fresh = new Set([...prompt].filter((p) => !promptControls.has(p)));
    promptControls = prompt;
    syncOverlays(snap, keys);
    if (fresh.size && !keys.length)
        focusOn(firstControl(snap, () => true, fresh));
    setWakeLock(prompt.size > 0 && !covered);
}

// A prompt waits for the player with no clip playing: the screen stays on meanwhile (a playing video keeps it on
// by itself).
let wakeLock = null;
let wakeWanted = false;
let wakeRequest = null;

function setWakeLock(wanted) {
    if (wanted !== wakeWanted) {
        wakeWanted = wanted;
        applyWakeLock();
    }
}

function applyWakeLock() {
    if (wakeWanted && !wakeLock && !wakeRequest && !document.hidden && navigator.wakeLock) {
        wakeRequest = navigator.wakeLock.request('screen').then((lock) => {
            wakeRequest = null;
            wakeLock = lock;
            status.wakeLock = true;
            lock.addEventListener('release', () => {
                if (wakeLock === lock) {
                    wakeLock = null;
                    status.wakeLock = false;
                }
            });
            if (!wakeWanted)
                applyWakeLock();
        }, () => {
            wakeRequest = null; // refused (a power saver, no permission): the screen may dim, nothing else
        });
    } else if (!wakeWanted && wakeLock) {
        const lock = wakeLock;
        wakeLock = null;
        status.wakeLock = false;
        lock.release().catch(() => {});
    }
}
document.addEventListener('visibilitychange', applyWakeLock);

// ---- The clock and the frames ------------------------------------------------------------------------------------

// What the page knows of the frame: the game's frames carry only what changed, applied here.
const model = { version: 0, time: 0, due: null, scene: '', objects: [], clips: [], ahead: [], sceneClips: [],
                captions: '', ads: { fullScreen: null, banners: [], debugger: false } };
let order = [];               // the paths of the shown objects, in draw order
let byPath = new Map();       // path -> its object in the model
const indexOf = new Map();    // path -> its place in order
let clipObjects = [];         // [object, z] of the shown clip objects
/// A clip object's words (its subtitle and caption cues) come with the first frame that gives it; later frames
/// leave them out, and they are filled in here from what that object was last given.
const clipWords = new Map(); // object path -> {subtitle, cues}

/// Applies one game frame to the model; returns what it changed.
function apply(delta) {
    const changes = { order: false, objects: new Set(), ads: 'ads' in delta, captions: 'captions' in delta };
    if (delta.order) {
        order = delta.order;
        const next = new Map();
        for (const path of order)
            if (byPath.has(path))
                next.set(path, byPath.get(path));
        byPath = next;
        indexOf.clear();
        order.forEach((path, i) => indexOf.set(path, i));
        changes.order = true;
    }
    for (const o of delta.objects || []) {
        const c = o.clip;
        if (c && 'subtitle' in c) {
            clipWords.set(o.path, { subtitle: c.subtitle, cues: c.cues || [] });
        } else if (c) {
            const words = clipWords.get(o.path) || { subtitle: '', cues: [] };
            c.subtitle = words.subtitle;
            c.cues = words.cues;
        }
        byPath.set(o.path, o);
        changes.objects.add(o.path);
    }
    if (changes.order || changes.objects.size) {
        model.objects = order.map((path) => byPath.get(path));
        clipObjects = model.objects.map((o, i) => [o, i + 1]).filter(([o]) => o.clip);
    }
    for (const [path, position] of delta.positions || []) {
        const o = byPath.get(path);
        if (o && o.clip)
            o.clip.position = position;
    }
    for (const key of ['version', 'time', 'due', 'scene', 'sceneClips', 'captions', 'ahead', 'clips', 'ads'])
        if (key in delta)
            model[key] = delta[key];
    return changes;
}

/// Runs one game frame of `dt` game seconds and draws what it changed.
function step(dt) {
    const changes = apply(JSON.parse(game.frame(dt)));
    status.snapshot = model;
    status.frames += 1;
    lastFrameAt = performance.now() / 1000;
    draw(changes);
}

let lastFrameAt = null;  // wall seconds (performance.now) of the last game frame; null while the clock stands still
let frameQueued = null;  // the next frame asked for: {later (a steady clip's timer, not an animation frame), cancel()}
let wakeTimer = null;    // the timer that asks for one when the game has something due
let wakeAt = Infinity;   // when that timer fires (wall seconds)
/// Wall seconds between two frames while the watched clip plays on steadily: often enough to see a wait for data
/// (a stall is 0.25 s) and to keep its sound with its picture, rarely enough that the page costs next to nothing.
const STEADY_STEP = 0.1;

function cancelQueued() {
    if (frameQueued)
        frameQueued.cancel();
    frameQueued = null;
}

/// A game frame at the next animation frame (one at a time; sooner than a steady clip's timer).
function requestFrame() {
    if (!status.started || document.hidden || (frameQueued && !frameQueued.later))
        return;
    cancelQueued();
    const id = requestAnimationFrame(tick);
    frameQueued = { later: false, cancel: () => cancelAnimationFrame(id) };
}

/// Wall seconds until the next of the top clip's lines is due (drawLines), Infinity when none is.
function untilNextLine() {
    const top = clipObjects.length ? clipObjects[clipObjects.length - 1][0] : null;
    let wait = Infinity;
    for (const line of (top && screenLines[top.clip.src]) || [])
        if (line.start > top.clip.position + 1e-3)
            wait = Math.min(wait, (line.start - top.clip.position) / rate);
    return wait;
}

/// While a clip is watched: a game frame after STEADY_STEP (or at its next caption or line) while it plays on
/// steadily (clips.steady), else at the next animation frame.
function requestClipFrame() {
    if (!status.started || document.hidden || frameQueued)
        return;
    const wait = clips.steady(Math.min(STEADY_STEP, untilNextLine()));
    if (wait === null) {
        requestFrame();
        return;
    }
    const timer = setTimeout(tick, wait * 1000);
    frameQueued = { later: true, cancel: () => clearTimeout(timer) };
}

/// Game seconds since the last frame while the clock follows the wall clock (no clip watched), else 0: the clip's
/// own progress is taken by the next animation frame.
function wallTimeSinceFrame(limit) {
    if (lastFrameAt === null)
        return 0;
    const wall = Math.min(limit, Math.max(0, performance.now() / 1000 - lastFrameAt));
    return clips.frameTime(wall, frozen);
}

function tick() {
    cancelQueued();
    // Frames one after the other may each cover at most MAX_FRAME (a long task, a tab in the background); after the
    // page slept until something was due, the whole sleep is the game's time. (A watched clip's frames take its own
    // progress: clips.frameTime.)
    const slept = !clips.leading();
    step(wallTimeSinceFrame(slept ? Infinity : MAX_FRAME));
    schedule();
}

/// After a frame: while a clip is watched, the next one soon (clips.steady: every animation frame near its end or
/// while it waits for data); else when the game or a clip waiting ahead has something due, or at once when the game
/// has something to do now; nothing while an ad covers the game.
function schedule() {
    if (!status.started || document.hidden)
        return;
    if (clips.leading() && !frozen) {
        if (model.due !== null && model.due / rate < MAX_FRAME / 2)
            requestFrame();
        else
            requestClipFrame();
        return;
    }
    let wait = model.due === null || frozen ? Infinity : model.due / rate;
    const warm = clips.nextWake();
    if (warm !== null)
        wait = Math.min(wait, Math.max(0.1, warm));
    if (wait < MAX_FRAME / 2) {
        requestFrame();
        return;
    }
    const at = performance.now() / 1000 + wait;
    if (wakeTimer !== null && Math.abs(at - wakeAt) < 0.002)
        return;
    clearTimeout(wakeTimer);
    wakeTimer = null;
    wakeAt = Infinity;
    if (Number.isFinite(wait)) {
        wakeAt = at;
        // A little early rather than late: the animation frame after it carries the game to the due time.
        wakeTimer = setTimeout(() => {
            wakeTimer = null;
            wakeAt = Infinity;
            requestFrame();
        }, Math.max(0, wait * 1000 - 8));
    }
}

/// Runs the input at once, in a frame of its own, so that the clip an answer starts is asked to play inside the tap
/// itself (the first frame comes a frame sooner, and the browser counts it as the tap's). With no clip watched the
/// frame first brings the game's clock up to now (the page may have slept since the last frame).
function answerNow() {
    if (!status.started)
        return;
    const answered = clips.answering();
    step(clips.leading() ? 0 : wallTimeSinceFrame(Infinity));
    answered();
    schedule();
}

document.addEventListener('visibilitychange', () => {
    // Hidden, the clock stands still; shown again, it goes on from there.
    lastFrameAt = null;
    if (document.hidden) {
        clips.pauseAll();
        cancelQueued();
        clearTimeout(wakeTimer);
        wakeTimer = null;
        wakeAt = Infinity;
    } else {
        requestFrame();
    }
});

// ---- The back gesture -------------------------------------------------------------------------------------------

// A phone's back gesture (the browser's Back) does what the shown control marked "back" does (an episode's Menu):
// while one is shown the page keeps one history entry of its own above the page's, and the gesture, taking it
// away (popstate), presses that control. Where none is shown (the menu, the launch scene) there is no entry of the
// page's, and the gesture leaves the game.
let backEntry = false;   // the page's history entry is the current one
let droppingEntry = false; // the page stepped back over its entry itself: that popstate is its own

/// The control the back gesture presses now: shown, able to be pressed, not under a dialog; none while an ad is up.
function backControl() {
    if (!status.started || frozen || !model.objects)
        return null;
    const dialogs = shownDialogs(model.objects);
    const top = dialogs.length ? dialogs[dialogs.length - 1] : '';
    const o = model.objects.find((x) => x.button && x.button.back && x.button.enabled &&
                                 (!top || x.path === top || x.path.startsWith(top + '/')));
    return o ? o.path : null;
}

/// After each frame: the page's entry is there exactly while a control for the back gesture is shown (an ad up
/// keeps it as it is: the gesture then does nothing).
function keepBackEntry() {
    if (frozen)
        return;
    const wanted = backControl() !== null;
    if (wanted && !backEntry) {
        history.pushState({ tapes: 'back' }, '');
        backEntry = true;
    } else if (!wanted && backEntry) {
        backEntry = false;
        droppingEntry = true;
        history.back();
    }
}

addEventListener('popstate', (event) => {
    if (droppingEntry) {
        droppingEntry = false;
        return;
    }
    if (event.state && event.state.tapes === 'back') {
        // Forward, onto the page's entry: kept only while there is a control for it.
        backEntry = true;
        keepBackEntry();
        return;
    }
    backEntry = false;
    const path = backControl();
    if (path && game) {
        game.click(path);
        answerNow();
    } else {
        keepBackEntry(); // an ad is up: the entry comes back, and the gesture did nothing
    }
});

// ---- The device -------------------------------------------------------------------------------------------------

for (const [type, online] of [['online', true], ['offline', false]])
    addEventListener(type, () => {
        if (game) {
            game.setOnline(online);
            requestFrame();
        }
    });

// ---- Start ------------------------------------------------------------------------------------------------------

/// Start-up failed: the launch card says what failed, and Retry loads the page again.
function fail(message) {
    launch.hidden = false;
    launchError.hidden = false;
    launchError.textContent = 'Tapes could not start: ' + message;
    startButton.hidden = true;
    retryButton.hidden = false;
    retryButton.focus();
    console.error('tapes: ' + message);
}
retryButton.addEventListener('click', () => location.reload());

/// The first tap asks for the whole screen, where the browser allows it (not inside a frame, not on a phone whose
/// browser has no full screen for pages); a refusal changes nothing.
function enterFullScreen() {
    const root = document.documentElement;
    if (!document.fullscreenEnabled || document.fullscreenElement || !root.requestFullscreen ||
        matchMedia('(display-mode: fullscreen)').matches)
        return;
    root.requestFullscreen({ navigationUI: 'hide' }).then(() => {
        status.fullScreen = true;
    }, () => {});
}

let booting = true;
/// The module's loaders report some failures only by throwing from their own callbacks (the data package's
/// request): while the page starts, an uncaught error is a start-up failure.
addEventListener('error', (event) => {
    if (booting)
        fail(String(event.message || event.error).replace(/^Uncaught (Error: )?/, ''));
});

/// The game's WebAssembly, fetched and compiled here so that a failure names the file and the server's answer.
function instantiateWasm(imports, receive) {
    const url = new URL('tapes_page.wasm', import.meta.url);
    fetch(url).then((response) => {
        if (!response.ok)
            throw new Error(`tapes_page.wasm: ${response.status} ${response.statusText}`);
        return WebAssembly.instantiateStreaming(response, imports);
    }).then((result) => receive(result.instance, result.module), (e) => {
        booting = false;
        fail(e.message.startsWith('tapes_page.wasm') ? e.message : `tapes_page.wasm: ${e.message}`);
    });
    return {};
}

let tapesModule = null;
let pageFiles = null; // what the game was given (fetchFiles)

/// What the game reads beside its module: the data pack and the media folder's manifests. `fresh`: past every cache
/// (a watched page's reload).
function fetchFiles(fresh = false) {
    const options = fresh ? { cache: 'no-store' } : {};
    const named = (what) => (e) => {
        throw new Error(`${what}: ${e && e.message ? e.message : e}`);
    };
    const required = (file) => fetch(file, options).then((r) => {
        if (!r.ok)
            throw new Error(`${file}: ${r.status} ${r.statusText}`);
        return r.text();
    }, named(file));
    return Promise.all([
        required('tapes_page.data'),
        required('media/durations.json'),
        // Optional: without it clips show their whole subtitle as the caption.
        fetch('media/captions.json', options).then((r) => (r.ok ? r.text() : '')).catch(() => ''),
    ]).then(([pack, manifestText, captions]) => ({ pack, manifest: manifestText, captions }));
}

/// The clips' lines (optional: without them the clips' lines are only in their pictures).
function fetchLines(fresh = false) {
    return fetch('media/lines.json', fresh ? { cache: 'no-store' } : {}).then((r) => (r.ok ? r.text() : ''))
        .catch(() => '').then((text) => {
            screenLines = readScreenLines(text);
            linesShown = '';
            if (status.snapshot)
                draw(null);
        });
}

/// The clips' renditions (optional: without them every clip has one picture, under its own name).
function fetchRenditions(fresh = false) {
    return fetch('media/renditions.json', fresh ? { cache: 'no-store' } : {}).then((r) => (r.ok ? r.json() : {}))
        .catch((e) => {
            console.warn(`tapes: media/renditions.json: ${e.message}; every clip plays its own picture`);
            return {};
        }).then((ladders) => {
            renditionLadders = ladders && typeof ladders.clips === 'object' && ladders.clips ? ladders.clips : {};
            soundLadders = ladders && typeof ladders.sounds === 'object' && ladders.sounds ? ladders.sounds : {};
        });
}

/// The page's own reading of the media manifests.
function useFiles(files) {
    manifest = JSON.parse(files.manifest).clips || {};
    sentences = captionSentences(files.captions);
}

async function boot() {
    const named = (what) => (e) => {
        throw new Error(`${what}: ${e && e.message ? e.message : e}`);
    };
    const [module, files] = await Promise.all([
        createTapes({
            print: (line) => console.log(line),
            printErr: (line) => console.warn(line),
            instantiateWasm,
        }).catch(named('the game (tapes_page.wasm) did not load')),
        fetchFiles(),
    ]);
    clips.sampleResources();
    tapesModule = module;
    pageFiles = files;
    useFiles(files);
    game = new module.Game();
    const dataError = game.loadData(files.pack);
    if (dataError)
        throw new Error(dataError);
    booting = false;
    status.wasmMemoryBytes = () => module.HEAP8.buffer.byteLength;
    startButton.disabled = false;
    startButton.textContent = 'Tap to start';
    startButton.focus({ preventScroll: true });
    performance.mark('tapes-launch-card');
    status.launchCard = true;
    // What the launch card does not wait for (on a slow link each request is a round trip more before it): the
    // clips' renditions and lines, and what the offline copy holds; all there long before an episode starts.
    storedMedia();
    fetchRenditions();
    fetchLines();
    startButton.addEventListener('click', () => {
        const error = game.start(pageFiles.manifest, pageFiles.captions, seedText, navigator.onLine, firstScene,
                                 startAt);
        if (error) {
            fail(error);
            return;
        }
        enterFullScreen();
        launch.hidden = true;
        status.started = true;
        // The first frame runs inside the tap, so that its clips start playing (with sound) under the gesture.
        step(0);
        schedule();
    }, { once: true });
}

boot().then(WATCH ? watchData : registerWorker, (e) => {
    booting = false;
    fail(e.message || String(e));
});

// ---- The offline copy (sw.js), and a new build ------------------------------------------------------------------

/// The build this page is (tools/web.sh writes it here and in sw.js): a worker of another build that takes over
/// the page means a new version to reload into.
const BUILD = 'dev';
status.build = BUILD;
/// How often an open page asks whether a new build is out (besides when it comes back into view or online).
const UPDATE_CHECK_MS = 15 * 60 * 1000;

// The worker is registered once the launch card is up, so that it does not compete with the page's own start;
// it precaches only when the clips say the network is free (precache(), from clips.js).
let worker = null;
let registration = null;
let precacheMessage = null;
let toldToTakeOver = null;
function precache(message) {
    precacheMessage = message;
    if (worker)
        worker.postMessage(message);
}

/// A new build's worker waits until the page is between clips (the launch card, a prompt, the menu: no clip being
/// watched), never taking the page over mid-clip; then it is told to take over.
function maybeTakeOver() {
    const waiting = registration && registration.waiting;
    if (!waiting || waiting === toldToTakeOver || (status.started && clips.leading()))
        return;
    toldToTakeOver = waiting;
    status.update = 'taking over';
    waiting.postMessage({ type: 'tapes-take-over' });
}

/// The media files this build's offline copy holds already: a clip's rendition there plays without the network.
function storedMedia() {
    if (!window.caches || location.protocol === 'file:')
        return;
    const base = new URL('.', location.href).pathname;
    const name = 'tapes-' + BUILD;
    caches.has(name).then((has) => (has ? caches.open(name).then((cache) => cache.keys()) : [])).then((requests) => {
        for (const request of requests) {
            const path = new URL(request.url).pathname;
            if (path.startsWith(base))
                clips.stored(path.slice(base.length));
        }
    }).catch(() => {});
}

function checkForUpdate() {
    if (registration)
        registration.update().catch(() => {}); // offline, or the host is down: the next check
}

document.getElementById('reload').addEventListener('click', () => location.reload());

/// The page runs an older build than the worker that now serves it: "A new version is ready", with Reload.
function offerReload() {
    if (!updateNotice.hidden)
        return;
    updateNotice.hidden = false;
    status.update = 'ready';
    screenChanged();
}

function registerWorker() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:')
        return;
    navigator.serviceWorker.addEventListener('message', (event) => {
        const data = event.data || {};
        if (data.type === 'tapes-cached')
            status.offlineReady = true;
        else if (data.type === 'tapes-throughput')
            clips.sample(data.bytes, data.seconds);
        else if (data.type === 'tapes-stored' && typeof data.file === 'string')
            clips.stored(data.file);
        else if (data.type === 'tapes-active' && data.build !== BUILD)
            offerReload();
    });
    // A new build's worker takes over: it is the one to precache now.
    navigator.serviceWorker.addEventListener('controllerchange', () => {
        worker = navigator.serviceWorker.controller;
        if (worker)
            worker.postMessage(precacheMessage || { type: 'tapes-cache-media', first: [] });
    });
    const watchInstalling = (w) => {
        if (w)
            w.addEventListener('statechange', () => {
                if (w.state === 'installed')
                    maybeTakeOver();
            });
    };
    navigator.serviceWorker.register('sw.js').then((reg) => {
        registration = reg;
        reg.addEventListener('updatefound', () => watchInstalling(reg.installing));
        watchInstalling(reg.installing);
        maybeTakeOver(); // one that was waiting already (a build that came out while no page was open)
        document.addEventListener('visibilitychange', () => {
            if (!document.hidden)
                checkForUpdate();
        });
        addEventListener('online', checkForUpdate);
        setInterval(checkForUpdate, UPDATE_CHECK_MS);
        return navigator.serviceWorker.ready;
    }).then((ready) => {
        worker = ready.active;
        // Before the game starts nothing else needs the network.
        worker.postMessage(precacheMessage || { type: 'tapes-cache-media', first: [] });
    }).catch((e) => console.warn('tapes: no offline copy: ' + e.message));
}

// ---- A watched page (tools/web.sh --watch) ----------------------------------------------------------------------

// tools/web_watch.py rewrites the data pack and the media the page reads whenever the writer saves, then moves
// watch.json on ({"generation": N, "faults": [LINE, ...]}); the page asks for it a few times a second. A new
// generation is a new game on the new data, taken up where the old one was (its place: the prompt it was at); a
// fault (the data does not load, or the watcher could not make the clips) is shown over the game, which plays on as
// it was. There is no offline copy of a page that changes under the writer.
const watchNotice = document.getElementById('watchnotice');
const WATCH_EVERY_MS = 250;

function showWatchNotice(lines) {
    watchNotice.hidden = !lines.length;
    watchNotice.replaceChildren(...lines.map((line) => {
        const row = document.createElement('div');
        row.textContent = line;
        return row;
    }));
}

/// The new data replaces the game: a fresh game object reads it and takes the old one's place; the page's elements
/// and clips of the old game go. A game that does not start leaves the old one playing, and says why.
function reloadGame(files) {
    const next = new tapesModule.Game();
    let error = next.loadData(files.pack);
    if (!error && status.started)
        error = next.resume(files.manifest, files.captions, seedText, navigator.onLine, game.place());
    if (error) {
        next.delete();
        // The game reads the pack as the module's /data: the writer's files are those of data/.
        showWatchNotice(['Not reloaded: the game plays on as it was. What the last save has wrong:',
                         ...error.split('\n').map((line) => line.replace(/^\/data\//, 'data/'))]);
        console.warn('tapes: not reloaded: ' + error);
        return;
    }
    game.delete();
    game = next;
    pageFiles = files;
    useFiles(files);
    fetchLines(true);
    showWatchNotice([]);
    status.reloads = (status.reloads || 0) + 1;
    if (!status.started)
        return; // the launch card: the tap starts the new data
    clips.forgetAll();
    for (const e of elements.values())
        e.box.remove();
    elements.clear();
    clipWords.clear();
    order = [];
    byPath = new Map();
    indexOf.clear();
    clipObjects = [];
    model.objects = [];
    layoutParts.clear();
    layoutKey = '';
    step(0);
    schedule();
}

async function lookAtWatch() {
    let stamp;
    try {
        const response = await fetch('watch.json', { cache: 'no-store' });
        stamp = await response.json();
    } catch (error) {
        return; // the watcher is between two writes, or gone: the next look
    }
    if (stamp.generation === watchedGeneration)
        return;
    watchedGeneration = stamp.generation;
    if (stamp.faults && stamp.faults.length) {
        showWatchNotice(stamp.faults);
        return;
    }
    try {
        // The renditions first: the new game's clips are chosen from them (a clip made again has new ones).
        const [files] = await Promise.all([fetchFiles(true), fetchRenditions(true)]);
        reloadGame(files);
    } catch (error) {
        showWatchNotice([`Not reloaded: ${error.message}`]);
    }
}

async function watchData() {
    if ('serviceWorker' in navigator) {
        const workers = await navigator.serviceWorker.getRegistrations();
        await Promise.all(workers.map((w) => w.unregister()));
        if (navigator.serviceWorker.controller) {
            location.reload(); // served by an earlier build's worker: once more, from the watcher's files
            return;
        }
    }
    try {
        watchedGeneration = (await (await fetch('watch.json', { cache: 'no-store' })).json()).generation;
    } catch (error) {
        watchedGeneration = 0;
    }
    status.watching = true;
    const look = () => lookAtWatch().finally(() => setTimeout(look, WATCH_EVERY_MS));
    look();
}
