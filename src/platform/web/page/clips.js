// The page's clips: one <video> per clip that the frame shows, plays or may start next, and the game clock that
// follows the clip being watched.
//
// - One clip sounds at a time: a shown clip covered by a later one (a right answer over a wrong-answer clip that
//   still plays, as the engine keeps it) is paused; of the playing clips only the top one is heard.
// - The clips ahead (the frame's "ahead": what the current stage's answers can start) are opened once the clip
//   being watched has what it needs, one after the other, and put under the clip on screen at their first
//   frame, so that an answer shows the next clip's first picture in the next frame. Every 10 s a waiting one is
//   put at its start again, which keeps the browser from suspending its player (it does after 15 s idle).
// - The clock: game time is the watched clip's own progress (its currentTime, its `ended`); while it waits for
//   data no game time passes, so a prompt never comes up over a frozen frame, and after half a second a
//   buffering sign shows. A clip that cannot be played is named on screen with a Retry, and the game waits.
// - Sound: a browser starts a <video> that has sound only once its audio output runs (some 60 ms after play()),
//   holding the first frame meanwhile; a video-only element starts at once. So the page plays each clip's
//   picture from its video-only file (media/X.mp4 as tools/web.sh builds it) and its sound from media/X.m4a,
//   decoded ahead and played through Web Audio, started in the tap's own task, following the element (stopped
//   when it stalls, pauses or is covered, put back where it is when they drift apart).
// - Renditions: each clip's picture comes in a ladder of sizes (media/renditions.json, tools/web_media.py). When a
//   clip's element is made (on screen, or ahead) it takes the highest rendition that the link's measured throughput
//   carries with margin (or that is in the offline copy already) and that is no larger than the picture is drawn;
//   it keeps it as long as it lives, so a clip never changes rendition while it plays or waits ahead. Throughput
//   comes from the page's own downloads (the game's files at start, the clips' sounds where no service worker
//   serves them) and the service worker's (its precache pieces, the clips it streams).
// - What tests and benchmarks read (status.switches, status.clipEnds, status.sounding, status.renditions,
//   status.firstMoving, status.revealed, status.throughput): each answer's input time, the clip on screen then (and
//   whether it moved), the next clip's first presented frame and the first paint after the input; each clip's last
//   presented frame and the paint that showed its prompt; the rendition each clip took and why; each clip's first
//   moving frame, and when it was first shown as the one watched; the link's throughput.
const MAX_FRAME = 0.25;  // seconds of wall time one frame may cover (a background tab): frames come at most a tenth
                         // of a second apart while a clip plays, a little later when the machine is busy
const BUFFERING = 0.5;   // wall seconds a watched clip may wait for data before the buffering sign shows
const KEEP_WARM = 10;    // wall seconds between two rewinds of a clip waiting ahead
const END_EARLY = 12;    // ms before a clip's end at which the frame that ends it may start (see frameTime)
const START_AHEAD = 2;   // seconds of a clip loaded before it starts, unless it is loaded whole
const START_AHEAD_FAST = 1; // ... where the link brings it FAST_LINK times as fast as it plays
const FAST_LINK = 2;
// A rendition fits the link when the clip on screen and the clips loaded after it (the answers' next clips) come in
// time: its peak bits a second, LOAD_SHARE times over, and its sound, within MARGIN of the link's throughput.
const LOAD_SHARE = 2;
const MARGIN = 0.8;
const SOUND_START = 0.5; // seconds of the link a clip's whole sound may take (it is loaded before the clip starts)
const SAMPLES = 12;      // throughput samples kept (the latest)
const SAMPLE_AGE = 120;  // wall seconds a sample counts for
const STALL = 0.25;      // wall seconds without progress in mid-clip that count as a stall (status.stalls)
const STEADY_END = 0.25; // wall seconds before a clip's end from which the page runs every animation frame again
const STEADY_STILL = 0.1; // wall seconds without progress after which it does so too (see steady)
const WATCH_END = 0.75;  // wall seconds before a clip's end from which each of its presented frames is watched
const PARK_AFTER = 1;    // seconds of itself a clip plays before the covered clip under it is let go (well after the
                         // switch: letting a player go takes the main thread and the media thread a moment)

const MEDIA_ERRORS = { 1: 'the load was stopped', 2: 'the network failed', 3: 'it does not decode',
                       4: 'the file cannot be played here' };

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

/// Takes a clip's caption track out. Its blob URL is revoked once the browser has read it, or a while after the
/// track is gone: revoked while the track is still being fetched, the fetch fails (an error in the console).
function dropTrack(track) {
    const src = track.src;
    track.remove();
    if (track.readyState === HTMLTrackElement.LOADED || track.readyState === HTMLTrackElement.ERROR)
        URL.revokeObjectURL(src);
    else
        setTimeout(() => URL.revokeObjectURL(src), 10000);
}

const contains = (outer, inner) => outer.x <= inner.x && outer.y <= inner.y &&
    outer.x + outer.w >= inner.x + inner.w && outer.y + outer.h >= inner.y + inner.h;

/// When a change made now is handed to the screen: a message posted from an animation frame runs once that
/// frame's rendering is committed. From input, the change goes with the next animation frame; from inside one
/// (`inFrame`: the frame loop's own changes), with this one.
function afterNextPaint(done, inFrame = false) {
    const post = () => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done(performance.now());
        channel.port2.postMessage(0);
    };
    if (inFrame)
        post();
    else
        requestAnimationFrame(post);
}

/// `layer`: the element the videos go in; `place(el, o, z)`: puts an element where the page's layout has the
/// object `o` of the frame; `status`: the
/// page's record for tests; `manifest()`: the clips' durations by source; `network(busy)`: told when a clip
/// needs the network and when none does (the service worker precaches only then); `wake()`: asks for a frame when
/// something of a clip changed that no frame is running for (its data came in, a seek ended, its sound decoded).
/// `version()`: what each media address ends in ('' but on a watched page, whose clips may be made again under the
/// same name: a query that is new after each reload, so that no cache gives the clip as it was).
export function createClips({ layer, place, rate, status, manifest, network, wake = () => {},
                              renditions = () => ({}), sounds = () => ({}), drawnHeight = () => Infinity,
                              version = () => '' }) {
    const videos = new Map(); // src -> clip record (see videoFor)
    let lead = null;          // the clip being watched: the top shown clip that plays
    let onTop = null;         // the top shown clip, playing or not (a clip at its end under its prompt)
    let networkBusy = null;
    let waitingAhead = []; // the sources of the clips waiting ahead, as the last frame left them
    const signs = { buffering: null, error: null };
    status.switches = [];
    status.clipEnds = [];
    status.stalls = [];
    status.parked = []; // the clips whose players were let go under a clip that covers them, in order
    status.firstFrames = {}; // src -> presentationTime of the first frame its element ever presented
    status.firstMoving = {}; // src -> presentationTime of its first frame after the first, once it plays
    status.renditions = {};  // src -> {file, height, why, throughput}
    status.revealed = {};    // src -> when it was first shown as the clip being watched (performance.now)
    status.throughput = null; // bits a second, as last measured

    // ---- The link: throughput, and the renditions in the offline copy ----

    const samples = []; // {bits, seconds, at}
    const stored = new Set(); // media files in the service worker's cache ("media/...")

    /// A download of `bytes` that took `seconds` from its first byte to its last.
    function sample(bytes, seconds) {
        if (!(bytes >= 16 * 1024) || !(seconds > 0))
            return;
        samples.push({ bits: bytes * 8, seconds, at: performance.now() / 1000 });
        if (samples.length > SAMPLES)
            samples.shift();
        status.throughput = throughput();
    }

    /// Bits a second over the recent samples (null without any): their bits over their time.
    function throughput() {
        const now = performance.now() / 1000;
        const recent = samples.filter((x) => now - x.at < SAMPLE_AGE);
        const seconds = recent.reduce((t, x) => t + x.seconds, 0);
        return recent.length && seconds > 0 ? recent.reduce((b, x) => b + x.bits, 0) / seconds : null;
    }

    /// The files the game fetched from the network at start (its WebAssembly and data): the first samples.
    function sampleResources() {
        for (const e of performance.getEntriesByType('resource'))
            // The bytes that came over the network (a revalidated file, 304, brings only its headers).
            if (e.transferSize > 0 && e.responseEnd > e.responseStart)
                sample(e.transferSize, (e.responseEnd - e.responseStart) / 1000);
    }

    /// A clip's sound file. The whole sound is loaded before the clip starts, so the heaviest of its sounds that
    /// the link brings in SOUND_START seconds (the clip's own where the link is not known: the lightest where it
    /// carries no picture but the lightest); offline, one in the offline copy.
    function soundFor(v) {
        const own = v.src.replace(/\.mp4$/, '.m4a');
        const list = sounds()[v.src];
        if (!Array.isArray(list) || !list.length || !list.every((x) => x && typeof x.file === 'string'))
            return own;
        const link = throughput();
        const seconds = manifest()[v.src] || 0;
        const quick = link === null ? list.length - 1
            : list.reduce((best, x, i) => ((Number(x.bitrate) || 0) * seconds <= link * MARGIN * SOUND_START ? i : best), 0);
        const pick = v.rendition && v.rendition.slow ? 0 : link === null ? list.length - 1 : quick;
        const order = [list[pick], ...list.filter((_, i) => i !== pick)];
        // Offline, one the offline copy holds.
        return ((!navigator.onLine && order.find((x) => stored.has('media/' + x.file))) || order[0]).file;
    }

    /// The rendition a clip's element takes: the highest whose size fits the drawn picture, of those the link
    /// carries (or that are stored offline); the lightest when none is known to.
    function chooseRendition(src) {
        const ladder = (renditions()[src] || []).filter((r) => r && typeof r.file === 'string' &&
                                                          Number.isFinite(r.height) && Number.isFinite(r.peak));
        if (!ladder.length)
            return { file: src, height: 0, why: 'its only one' };
        // No taller than needed: up to the first that is at least as tall as the picture is drawn.
        const drawn = drawnHeight();
        let cap = ladder.findIndex((r) => r.height >= drawn * 0.9);
        if (cap < 0)
            cap = ladder.length - 1;
        const allowed = ladder.slice(0, cap + 1);
        const link = throughput();
        const soundBits = Math.max(0, ...(sounds()[src] || []).map((x) => Number(x.bitrate) || 0)) || 160000;
        let pick = -1;
        let why = 'the lightest: the link is not known to carry more';
        if (link !== null) {
            for (let i = 0; i < allowed.length; i++)
                if (allowed[i].peak * LOAD_SHARE + soundBits <= link * MARGIN) {
                    pick = i;
                    why = 'the link carries it';
                }
        }
        const slow = pick < 0; // the link is not known to carry even the lightest: the lightest sound too
        for (let i = allowed.length - 1; i > pick; i--)
            if (stored.has('media/' + allowed[i].file)) {
                pick = i;
                why = 'it is in the offline copy';
                break;
            }
        if (pick < 0)
            pick = 0;
        const r = allowed[pick];
        return { file: r.file, height: r.height, slow, why: allowed.length < ladder.length && pick === cap
            ? `${why}; no larger one is needed at ${Math.round(drawn)} px` : why };
    }

    let lastInput = null; // the tap or Enter that answers: {time: event.timeStamp, type}
    for (const type of ['click', 'keydown']) {
        addEventListener(type, (event) => {
            if (type === 'click' || event.key === 'Enter')
                lastInput = { time: event.timeStamp, type, at: performance.now() };
            // Web Audio may sound only after a tap: made at the first, resumed at each (a phone suspends it in the
            // background).
            if (!audio && !noAudio) {
                try {
                    audio = new AudioContext({ latencyHint: 'interactive' });
                    // Sounding again (resumed after a lock): the next frame starts the sound where the picture is.
                    audio.addEventListener('statechange', () => {
                        updateSounding();
                        wake();
                    });
                } catch (error) {
                    noAudio = true;
                    console.warn(`tapes: no sound: ${error.message}`);
                }
            } else {
                resumeSound(); // a browser that would not resume it without a tap: this is the tap
            }
        }, { capture: true });
    }
    // A phone's lock (or a call) suspends the audio context, and the page comes back into view with it suspended:
    // resumed at once where the browser allows it, else at the next tap (above). Until then nothing sounds, and the
    // page does not count the clip as sounding.
    const resumeSound = () => {
        if (audio && audio.state !== 'running' && audio.state !== 'closed')
            audio.resume().catch(() => {});
    };
    document.addEventListener('visibilitychange', () => {
        if (!document.hidden)
            resumeSound();
    });
    addEventListener('focus', resumeSound);
    addEventListener('pageshow', resumeSound);

    // ---- Sound ----

    let audio = null;
    let noAudio = false;
    status.sounding = [];

    function loadSound(v) {
        if (!audio || v.sound.state !== 'none' || !v.loaded)
            return;
        v.sound.state = 'loading';
        const file = 'media/' + soundFor(v) + version();
        let headersAt = 0;
        fetch(file).then((r) => {
            if (!r.ok)
                throw new Error(`${r.status} ${r.statusText}`);
            headersAt = performance.now();
            return r.arrayBuffer();
        }).then((bytes) => {
            // A sample of the link where no service worker answers (it samples its own downloads, and its cache
            // answers at no link's speed).
            if (!(navigator.serviceWorker && navigator.serviceWorker.controller))
                sample(bytes.byteLength, (performance.now() - headersAt) / 1000);
            return audio.decodeAudioData(bytes);
        }).then((buffer) => {
            v.sound.buffer = buffer;
            v.sound.state = 'ready';
            wake();
        }, (error) => {
            v.sound.state = 'failed';
            console.warn(`tapes: ${file} cannot be played, the clip plays without sound: ${error.message || error}`);
            wake();
        });
    }

    /// What is heard (status.sounding): the sounds started, of a context that runs (one the system suspended is
    /// silent).
    function updateSounding() {
        status.sounding = audio && audio.state === 'running'
            ? [...videos.values()].filter((v) => v.sound.node).map((v) => v.src) : [];
    }

    const soundPosition = (v) => v.sound.startPos + (audio.currentTime - v.sound.startCtx) * rate;

    function startSound(v) {
        if (!audio || !v.sound.buffer || v.sound.node || v.el.currentTime >= v.sound.buffer.duration)
            return;
        const node = audio.createBufferSource();
        node.buffer = v.sound.buffer;
        node.playbackRate.value = rate;
        node.connect(audio.destination);
        const at = v.el.currentTime;
        node.start(0, at);
        node.onended = () => {
            if (v.sound.node === node)
                v.sound.node = null;
        };
        v.sound.node = node;
        v.sound.startCtx = audio.currentTime;
        v.sound.startPos = at;
    }

    function stopSound(v) {
        const node = v.sound.node;
        if (!node)
            return;
        v.sound.node = null;
        node.onended = null;
        try {
            node.stop();
        } catch (error) {
            // not started yet
        }
        node.disconnect();
    }

    /// The watched clip's sound, once a frame: on while its picture moves (or is about to), off otherwise, and
    /// put back where the picture is when the two drift apart.
    function followSound(v, on, now) {
        if (!audio)
            return;
        if (audio.state !== 'running') {
            stopSound(v); // a suspended context sounds nothing; its clock stands still, so the sound starts afresh
            return;
        }
        const stalled = v.moved && now - v.lastMoved > 0.1;
        if (!on || stalled || v.el.ended) {
            stopSound(v);
            return;
        }
        if (v.sound.node && v.moved && Math.abs(soundPosition(v) - v.el.currentTime) > 0.08)
            stopSound(v);
        if (!v.sound.node && (v.moved || v.el.readyState === 4))
            startSound(v);
    }

    /// Shows the picture at `v.holdAt` (a little before the end, where there is a picture to show), once the
    /// element knows its length.
    function holdLastPicture(v) {
        if (!(v.el.readyState >= 1) || !Number.isFinite(v.el.duration))
            return; // loadedmetadata comes back here
        const at = Math.max(0, Math.min(v.holdAt, v.el.duration - 0.05));
        if (Math.abs(v.el.currentTime - at) > 0.05)
            v.el.currentTime = at;
    }

    function videoFor(src) {
        let v = videos.get(src);
        if (v)
            return v;
        const el = document.createElement('video');
        el.className = 'clip';
        el.playsInline = true;
        el.setAttribute('playsinline', '');
        el.preload = 'auto';
        el.disableRemotePlayback = true;
        el.muted = true; // the picture only: the sound plays through Web Audio
        el.playbackRate = rate;
        el.defaultPlaybackRate = rate;
        el.style.visibility = 'hidden';
        v = { el, src, loaded: false, shown: false, z: 0, box: null, lastTime: 0, lastMoved: 0, enginePlaying: false,
              enginePosition: undefined, presented: 0, lastFrame: null, error: null, playPending: false,
              warmedAt: 0, subtitle: null, track: null, frameLength: Infinity, revealed: false,
              sound: { state: 'none', buffer: null, node: null, startCtx: 0, startPos: 0 } };
        el.addEventListener('loadedmetadata', () => {
            // The manifest's duration (the native probe's) is what the engine times; the element should agree.
            const expected = manifest()[src];
            if (expected !== undefined && Math.abs(el.duration - expected) > 0.05) {
                status.durationMismatches.push({ src, expected, actual: el.duration });
                console.warn(`tapes: ${src} lasts ${el.duration} s in the browser, ${expected} s in media/durations.json`);
            }
            // Loaded again after an error: on from where the engine is.
            if (v.holdAt !== undefined)
                holdLastPicture(v);
            else if (v.enginePosition && Math.abs(el.currentTime - v.enginePosition) > 0.1)
                el.currentTime = v.enginePosition;
        });
        el.addEventListener('error', () => {
            const code = el.error ? el.error.code : 0;
            v.error = `${src} cannot be played: ${MEDIA_ERRORS[code] || 'unknown error'}` +
                (el.error && el.error.message ? ` (${el.error.message})` : '');
        });
        // What the frame after loading waits for (the clips ahead load one after the other, a clip starts once
        // enough of it is there): the page runs a frame when any of it comes, also with no clip playing.
        for (const type of ['loadeddata', 'canplay', 'canplaythrough', 'progress', 'suspend', 'stalled', 'seeked',
                            'waiting', 'playing', 'error'])
            el.addEventListener(type, wake);
        // Each presented frame is watched only while something needs it: the first ones (the clip's frame length),
        // a switch waiting for its first new frame, and the last ones (the end is timed by the last frame). Asking
        // for every frame would make the browser run a frame of the page's for each picture of a playing clip.
        v.watch = () => {
            if (!v.watching && el.requestVideoFrameCallback) {
                v.watching = true;
                el.requestVideoFrameCallback(watch);
            }
        };
        const watch = (now, meta) => {
            v.watching = false;
            v.presented += 1;
            if (!(src in status.firstFrames))
                status.firstFrames[src] = meta.presentationTime;
            if (v.lastFrame && meta.mediaTime > v.lastFrame.mediaTime + 1e-3 && !(src in status.firstMoving))
                status.firstMoving[src] = meta.presentationTime;
            const step = v.lastFrame ? meta.mediaTime - v.lastFrame.mediaTime : 0;
            if (step > 0.001 && step < v.frameLength)
                v.frameLength = step; // the clip's frame length: the shortest step between two presented frames
            v.lastFrame = { presented: meta.presentationTime, mediaTime: meta.mediaTime,
                            frameLength: Number.isFinite(v.frameLength) ? v.frameLength : 0.04 };
            for (const s of v.waitingSwitches || [])
                if (s.frameAt === null && meta.presentationTime >= s.inputTime)
                    s.frameAt = meta.presentationTime;
            v.waitingSwitches = (v.waitingSwitches || []).filter((s) => s.frameAt === null);
            if (v.presented < 3 || v.waitingSwitches.length || nearEnd(v, WATCH_END))
                v.watch();
        };
        v.watch();
        layer.appendChild(el);
        videos.set(src, v);
        return v;
    }

    /// Whether a clip is within `seconds` of wall time of its end (a looping one never is).
    function nearEnd(v, seconds) {
        if (v.el.loop)
            return false;
        const duration = manifest()[v.src] ?? v.el.duration;
        return !((duration - v.el.currentTime) / rate > seconds);
    }

    function load(v) {
        if (v.loaded)
            return;
        v.loaded = true;
        const chosen = chooseRendition(v.src);
        v.rendition = chosen;
        status.renditions[v.src] = { ...chosen, sound: soundFor(v), throughput: throughput() };
        loadSound(v);
        v.el.dataset.clip = v.src;
        // No poster: a clip is shown once it can go on (a clip ahead, under the one on screen, at its first
        // frame), and a poster would take the link from the clip's own first seconds.
        v.el.src = 'media/' + chosen.file + version();
    }

    /// Whether a clip's element has what it needs from the network: all of it, or as much as the browser wants.
    function settled(v) {
        const el = v.el;
        if (!v.loaded || v.error)
            return v.loaded;
        if (el.readyState < 2 || v.sound.state === 'loading')
            return false;
        const b = el.buffered;
        if (b.length && el.duration && b.end(b.length - 1) >= el.duration - 0.1)
            return true;
        return el.readyState === 4 && el.networkState === HTMLMediaElement.NETWORK_IDLE;
    }

    function canStart(v) {
        const el = v.el;
        if (v.sound.state === 'loading')
            return false;
        if (settled(v))
            return true;
        const b = el.buffered;
        const t = el.currentTime;
        // On a link that brings the clip much faster than it plays, a second of it is enough to go on from.
        const link = throughput();
        const peak = ((renditions()[v.src] || []).find((r) => r.file === (v.rendition || {}).file) || {}).peak;
        const ahead = link !== null && peak && link >= FAST_LINK * peak * rate ? START_AHEAD_FAST : START_AHEAD;
        for (let i = 0; i < b.length; i++)
            if (b.start(i) <= t + 0.01 && b.end(i) >= Math.min(t + ahead, el.duration - 0.05))
                return true;
        return false;
    }

    function setSubtitle(v, text, cues) {
        if (v.subtitle === text)
            return;
        v.subtitle = text;
        if (v.track) {
            dropTrack(v.track);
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

    function playElement(v) {
        if (v.playPending || v.error)
            return;
        v.playPending = true;
        if (!v.lastMoved)
            v.lastMoved = performance.now() / 1000;
        const p = v.el.play();
        if (v === lead && v.el.readyState === 4)
            startSound(v); // in the tap's own task, with the picture (a clip not loaded yet: once it moves)
        const done = () => { v.playPending = false; };
        if (p && p.then) {
            p.then(done, (e) => {
                done();
                if (e.name !== 'AbortError') {
                    console.warn(`tapes: ${v.src} does not play: ${e.message}`);
                }
            });
        } else {
            done();
        }
    }

    /// One shown clip object of the frame, in draw order (`z`).
    function drawClip(o, z) {
        const c = o.clip;
        const v = videoFor(c.src);
        if (!v.parked)
            load(v);
        v.shown = true;
        v.z = z;
        v.box = { x: o.x, y: o.y, w: o.w, h: o.h }; // in the canvas, for what covers what
        v.object = o; // where the page's layout puts it (place)
        v.el.loop = c.loop;
        v.el.style.visibility = '';
        place(v.el, o, z);
        setSubtitle(v, c.subtitle, c.cues);
        const now = performance.now() / 1000;
        if (c.playing) {
            const restarted = v.enginePosition !== undefined && c.position + 0.25 < v.enginePosition;
            if (!v.enginePlaying || restarted) {
                // Started (or started again): the element from where the engine is, its clock from there. The last
                // frame it presented belongs to the pass before (a wrong answer's clip played again): the end is
                // timed by this pass's frames.
                if (Math.abs(v.el.currentTime - c.position) > 0.1)
                    v.el.currentTime = c.position;
                v.lastTime = c.position;
                v.lastMoved = now;
                v.startedFrom = c.position;
                v.moved = false;
                v.lastFrame = null;
                v.watch();
            }
        } else if (!v.enginePlaying && v.enginePosition === undefined && c.position > 0) {
            // A clip the engine played before the page was there (a run taken over at a prompt, ?at=): the picture
            // where it stopped, its last under the prompt, as if the page had shown it playing.
            v.holdAt = c.position;
            holdLastPicture(v);
        } else if (v.enginePlaying && c.position >= c.duration - 1e-3 && v.lastFrame && v === lead) {
            // The natural end of the clip being watched: its prompt shows in this frame.
            const end = { src: c.src, lastFrame: v.lastFrame.presented, lastMediaTime: v.lastFrame.mediaTime,
                          frameLength: v.lastFrame.frameLength, duration: c.duration, promptPaint: null };
            status.clipEnds.push(end);
            afterNextPaint((t) => { end.promptPaint = t; }, true);
        }
        v.enginePosition = c.position;
        v.enginePlaying = c.playing;
    }

    function sign(kind, v) {
        let s = signs[kind];
        if (!v) {
            if (s)
                s.box.hidden = true;
            return;
        }
        if (!s) {
            const box = document.createElement('div');
            box.className = 'clipsign ' + kind;
            box.setAttribute('role', kind === 'error' ? 'alert' : 'status');
            box.style.cssText = 'position:absolute;display:flex;flex-direction:column;align-items:center;' +
                'justify-content:center;gap:24px;text-align:center;pointer-events:none;color:#f2f2f2;' +
                'font-size:32px;' + (kind === 'error' ? 'background:rgba(0,0,0,0.8);' : 'background:transparent;');
            const text = document.createElement('div');
            text.style.cssText = 'background:rgba(0,0,0,0.65);padding:12px 24px;max-width:90%;';
            box.appendChild(text);
            s = { box, text, button: null };
            if (kind === 'error') {
                const retry = document.createElement('button');
                retry.type = 'button';
                retry.textContent = 'Retry';
                retry.style.cssText = 'pointer-events:auto;font:inherit;font-size:40px;min-width:320px;' +
                    'min-height:160px;color:#f0c850;background:rgba(0,0,0,0.6);border:2px solid #f0c850;cursor:pointer;';
                retry.addEventListener('click', () => {
                    const failed = [...videos.values()].find((w) => w.error);
                    if (!failed)
                        return;
                    failed.error = null;
                    failed.errorTold = false;
                    failed.el.load();
                    s.box.hidden = true;
                });
                box.appendChild(retry);
                s.button = retry;
            }
            layer.appendChild(box);
            signs[kind] = s;
        }
        s.text.textContent = kind === 'error' ? v.error : 'Loading the tape…';
        // Over its clip: at the same z, after it in the layer (moved to the end only when something came after).
        place(s.box, v.object, v.z);
        if (s.box.nextSibling !== null)
            layer.appendChild(s.box);
        s.box.hidden = false;
    }

    /// Lets a clip's player go (its element stays, empty, where the clip is drawn), its sound with it.
    function park(v) {
        stopSound(v);
        v.sound = { state: 'none', buffer: null, node: null, startCtx: 0, startPos: 0 };
        v.holdAt = v.enginePosition;
        v.el.removeAttribute('src');
        v.el.load();
        v.loaded = false;
        v.parked = true;
        status.parked.push(v.src);
    }

    /// Lets a clip go whole: its sound, its caption track, its player and its element.
    function dropClip(v) {
        stopSound(v);
        if (v.track)
            dropTrack(v.track);
        v.el.removeAttribute('src');
        v.el.load();
        v.el.remove();
    }

    /// Loads a parked clip again: at the picture it rested at, or from where the engine plays it.
    function unpark(v) {
        v.parked = false;
        if (v.enginePlaying)
            v.holdAt = undefined;
        load(v);
    }

    /// After the frame's objects: who is watched, who sounds, what is paused, what waits ahead, what is let go.
    function afterDraw(snap, frozen) {
        const shownNow = [...videos.values()].filter((v) => v.shown).sort((a, b) => a.z - b.z);
        const covered = (v) => shownNow.some((w) => w.z > v.z && contains(w.box, v.box));
        lead = null;
        for (const v of shownNow)
            if (v.enginePlaying && !covered(v))
                lead = v;
        onTop = shownNow.length ? shownNow[shownNow.length - 1] : null;
        const stop = frozen || document.hidden;
        // A shown clip at rest under one that covers it whole and has played for PARK_AFTER (a wrong answer's clip
        // under the right answer's), which no answer of the stage can start, needs no player: it is let go (a
        // video's player keeps its file and some ten decoded pictures, and the clip its decoded sound), and loaded
        // again, at the picture it rests at, once it is uncovered, played again or ahead.
        const aheadNow = new Set((snap.ahead || []).map((a) => a.src));
        for (const v of shownNow) {
            const underPlayed = shownNow.some((w) => w.z > v.z && contains(w.box, v.box) && w.revealed && w.moved &&
                                              w.el.currentTime - (w.startedFrom || 0) >= PARK_AFTER);
            if (!v.parked && v.loaded && underPlayed && !v.enginePlaying && v.el.paused && !aheadNow.has(v.src))
                park(v);
            else if (v.parked && (v.enginePlaying || !covered(v) || aheadNow.has(v.src)))
                unpark(v);
        }
        for (const v of shownNow) {
            if (v.enginePlaying && !covered(v) && !stop) {
                // A clip starts once it has START_AHEAD seconds (or all of itself) to play: on a slow link a clip
                // that started on its first bytes would stall a moment later. Until then the game waits.
                const ready = v.revealed || v.moved || canStart(v);
                if (v.el.paused && !v.el.ended && ready)
                    playElement(v);
                // Until it can go on, a clip that has not been seen yet shows nothing (the buffering sign comes after
                // half a second): a first picture held while the clip loads is a frozen tape to the player.
                if (!ready && !v.error && !v.revealed)
                    v.el.style.visibility = 'hidden';
                else if (!v.revealed) {
                    v.revealed = true;
                    status.revealed[v.src] = performance.now();
                }
            } else if (!v.el.paused) {
                v.el.pause(); // a covered clip is not heard; a clip at its end keeps its last frame under the prompt
            }
        }
        const nowSeconds = performance.now() / 1000;
        for (const v of videos.values()) {
            loadSound(v); // a clip loaded before the first tap made the sound's context
            followSound(v, v === lead && !stop && !v.el.paused, nowSeconds);
        }
        updateSounding();
        // The clips ahead, one at a time once the watched clip has what it needs, at their first frame under the
        // clip on screen (or not shown at all where no shown clip covers them).
        const aheadBoxes = new Map((snap.ahead || []).map((a) => [a.src, a]));
        const ahead = [...aheadBoxes.keys()].filter((src) => !(videos.get(src) && videos.get(src).shown));
        waitingAhead = ahead;
        let mayLoad = !lead || settled(lead);
        const now = performance.now() / 1000;
        for (const src of ahead) {
            const v = videoFor(src);
            const a = aheadBoxes.get(src);
            const box = { x: a.x, y: a.y, w: a.w, h: a.h };
            if (mayLoad)
                load(v);
            mayLoad = mayLoad && settled(v);
            if (!v.el.paused)
                v.el.pause();
            if (v.el.currentTime > 0 && !v.el.seeking)
                v.el.currentTime = 0;
            else if (v.loaded && v.el.readyState >= 2 && now - v.warmedAt > KEEP_WARM && !v.el.seeking) {
                v.el.currentTime = 0; // a seek keeps the player from being suspended as idle
                v.warmedAt = now;
            }
            const under = box && shownNow.find((w) => contains(w.box, box));
            if (under) {
                // Just under it (never moved in the document: a moved video element loses its frame callbacks).
                place(v.el, under.object, Math.max(0, under.z - 1)); // the layout's box of the clip over it
                v.el.style.visibility = '';
                v.revealed = v.revealed || v.el.readyState >= 2; // its first frame is there, under the clip on screen
            } else {
                v.el.style.visibility = 'hidden';
            }
            v.enginePlaying = false;
            v.enginePosition = undefined;
        }
        // Let go of every element the frame no longer names.
        const keep = new Set(snap.clips);
        for (const [src, v] of videos) {
            if (!keep.has(src)) {
                dropClip(v);
                videos.delete(src);
            } else if (!v.shown && !ahead.includes(src) && !v.el.paused) {
                v.el.pause();
            }
            v.shown = false; // until the next frame's drawClip
        }
        // Signs over the watched clip: an error, else buffering after half a second without progress.
        const failed = lead && lead.error ? lead : null;
        sign('error', failed);
        if (failed && !failed.errorTold) {
            failed.errorTold = true;
            console.error('tapes: ' + failed.error);
        }
        const waiting = lead && !failed && !stop && !lead.el.ended && lead.lastMoved &&
            now - lead.lastMoved > BUFFERING;
        sign('buffering', waiting ? lead : null);
        status.buffering = Boolean(waiting);
        status.clipError = failed ? failed.error : null;
        // The network: busy while a shown or ahead clip still loads.
        const busy = [...videos.values()].some((v) => v.loaded && !v.error && !settled(v));
        if (busy !== networkBusy) {
            networkBusy = busy;
            network(busy, snap.sceneClips || []);
        }
    }

    /// Game seconds for this frame: the watched clip's progress when one plays, else wall time.
    function frameTime(wallDt, frozen) {
        if (frozen || document.hidden) {
            if (lead)
                lead.lastMoved = performance.now() / 1000; // an ad or a hidden page is no wait for data
            return 0;
        }
        if (!lead)
            return wallDt * rate;
        const v = lead;
        const el = v.el;
        if (v.error)
            return 0;
        const t = el.currentTime;
        let dt = t - v.lastTime;
        if (dt < 0 && el.loop)
            dt += el.duration; // wrapped round
        v.lastTime = t;
        // The clip's last frame has had its time on screen (the element's own `ended` comes later, once its
        // sound has drained): the engine's clip ends now, so that its prompt shows in the next frame.
        const duration = manifest()[v.src] ?? el.duration;
        const last = v.lastFrame;
        // When the element's clock reaches the clip's end, from its last presented frame: ended from the frame
        // that starts up to END_EARLY ms before, whose picture (the prompt) reaches the screen a few ms after it
        // starts, so that the prompt shows as the last frame's time runs out.
        const lastShown = !el.loop && last && last.mediaTime >= duration - 0.5 &&
            performance.now() >= last.presented + (duration - last.mediaTime) * 1000 / rate - END_EARLY;
        if ((el.ended || lastShown) && !el.loop) {
            // The element reached its end: the engine's clip ends now too.
            const remaining = (manifest()[v.src] ?? el.duration) - (v.enginePosition ?? 0);
            return Math.max(dt, remaining + 1e-6, 0);
        }
        const now = performance.now() / 1000;
        if (dt > 0) {
            // A wait for data (mid-clip, or a start that took longer than the buffering sign's delay) is a stall.
            const waited = now - v.lastMoved;
            if (v.moved ? waited > STALL : waited > BUFFERING)
                status.stalls.push({ src: v.src, at: v.lastTime, seconds: waited, start: !v.moved });
            v.moved = true;
            v.lastMoved = now;
            return Math.min(dt, MAX_FRAME * rate);
        }
        return 0; // waiting for data (or for playback to start): the game waits with the picture
    }

    /// Before an answer's input frame; `after()` once it ran: records the switch to each clip it started.
    function answering() {
        const before = new Set([...videos.values()].filter((v) => v.enginePlaying).map((v) => v.src));
        const input = lastInput && performance.now() - lastInput.at < 1000 ? lastInput : null;
        const scene = status.snapshot && status.snapshot.scene;
        // What was on screen when the input came: the clip switched from, and whether it was moving.
        const from = onTop ? onTop.src : null;
        const fromPlaying = Boolean(onTop && !onTop.el.paused);
        return () => {
            // A scene's first clip is no answer's switch (a scene load comes between).
            if (!input || !status.snapshot || status.snapshot.scene !== scene)
                return;
            for (const v of videos.values()) {
                if (!v.enginePlaying || before.has(v.src))
                    continue;
                const s = { src: v.src, from, fromPlaying, input: input.type, inputTime: input.time,
                            ready: v.presented > 0, frameAt: null, paintAt: null };
                status.switches.push(s);
                (v.waitingSwitches = v.waitingSwitches || []).push(s);
                v.watch();
                afterNextPaint((t) => { s.paintAt = t; });
            }
            lastInput = null;
        };
    }

    /// Lets go of every clip (a watched page's game replaced by one on new data): the next frames open them again.
    function forgetAll() {
        for (const v of videos.values())
            dropClip(v);
        videos.clear();
        lead = null;
        onTop = null;
        waitingAhead = [];
        sign('error', null);
        sign('buffering', null);
        updateSounding();
    }

    function pauseAll() {
        for (const v of videos.values()) {
            stopSound(v);
            if (!v.el.paused)
                v.el.pause();
        }
        updateSounding();
    }

    /// Whether a clip is being watched: the page's frames then follow it, one an animation frame.
    const leading = () => lead !== null;

    /// Wall seconds until a clip waiting ahead is due to be rewound (KEEP_WARM), or null when none waits.
    function nextWake() {
        const now = performance.now() / 1000;
        let soonest = null;
        for (const src of waitingAhead) {
            const v = videos.get(src);
            if (v && v.loaded && v.el.readyState >= 2) {
                const at = Math.max(0, v.warmedAt + KEEP_WARM - now);
                soonest = soonest === null ? at : Math.min(soonest, at);
            }
        }
        return soonest;
    }

    /// While the watched clip moves on steadily, well before its end, the page need not run a frame for each of its
    /// pictures (the browser shows them without the page): wall seconds until it should look again, at most `most`
    /// (the clip's next caption boundary comes sooner). Null when the page should run every animation frame: the
    /// clip is starting, waiting for data, paused, or within STEADY_END of its end, where the frame that ends it must
    /// come as its last frame's time runs out (its frames are watched from WATCH_END on).
    function steady(most) {
        const v = lead;
        if (!v)
            return null;
        if (nearEnd(v, WATCH_END))
            v.watch();
        if (!v.moved || v.error || v.el.paused || v.el.seeking || nearEnd(v, STEADY_END) ||
            performance.now() / 1000 - v.lastMoved > STEADY_STILL)
            return null;
        let wait = most;
        const at = v.el.currentTime;
        for (const cue of (v.object && v.object.clip && v.object.clip.cues) || [])
            for (const edge of [cue.start, cue.end])
                if (edge > at)
                    wait = Math.min(wait, (edge - at) / rate);
        return wait;
    }

    return { drawClip, afterDraw, frameTime, answering, pauseAll, forgetAll, leading, nextWake, steady, videos,
             sample, sampleResources, stored: (file) => stored.add(file) };
}
