// Episode 1 on a phone's network, cold: a fresh browser context (no HTTP cache, no service worker) whose every
// request goes through one shared 1.6 Mbit/s link with 150 ms before each response (shaped_proxy.mjs), its
// page's CPU slowed down 4 times (CDP Emulation.setCPUThrottlingRate). The launch card, Play, then Episode 1 by
// its right answers at real speed, back to the menu. Shared by network_test.mjs and bench/web_budgets.mjs.
import { startShapedProxy } from './shaped_proxy.mjs';
import { PHONE, WAIT, player, toMenu, waitInPage } from './sessions.mjs';

const FREEZE_MS = 100;

/// Before the page's scripts: every presented frame of each clip's element while it plays (a frame callback of the
/// test's own, from the page's play() on), so that a wait of more than FREEZE_MS between two of them, or between
/// play() and the first, is a freeze the player saw (window.__freezes).
function watchFrames(freezeMs) {
    window.__freezes = [];
    const watched = new WeakSet();
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
        const el = this;
        el.__since = performance.now();
        el.__last = null;
        if (el.requestVideoFrameCallback && !watched.has(el)) {
            watched.add(el);
            const frame = (now, meta) => {
                if (!el.paused && !el.ended && el.style.visibility !== 'hidden' && el.__since !== undefined) {
                    const from = Math.max(el.__last ?? -Infinity, el.__since);
                    const held = meta.presentationTime - from;
                    if (held > freezeMs)
                        window.__freezes.push({ src: el.dataset.clip, seconds: held / 1000, at: meta.mediaTime });
                    el.__last = meta.presentationTime;
                }
                el.requestVideoFrameCallback(frame);
            };
            el.requestVideoFrameCallback(frame);
        }
        return play.call(this);
    };
}

/// Returns {launchCard, firstFrame (ms from the tap on Episode 1 to its first clip's first presented frame),
/// firstMoving (... to its first frame after that one: the clip moving), freezes (the waits of more than 100 ms
/// between two presented frames of the clip being watched in Episode 1, the first clip's start included: from when
/// it is first seen to its first moving frame), switches (each answer: ms from the input to the next clip's first new
/// frame), renditions (the rendition each clip took), stalls (in Episode 1 after its first clip started),
/// bytesBeforeFirstFrame, bytesSession, bytesCached, cachedAfter (ms after the session until every clip was cached,
/// or null), sessionMs, requests, errors}.
export async function shapedEpisode1(browser, origin, { untilCached = 0 } = {}) {
    const proxy = await startShapedProxy({ origin, bitsPerSecond: 1.6e6, latencyMs: 150 });
    const context = await browser.newContext(PHONE);
    const started = Date.now();
    try {
        const page = await context.newPage();
        const errors = [];
        page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
        page.on('pageerror', (e) => errors.push('page error: ' + e.message));
        const cdp = await context.newCDPSession(page);
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
        await page.addInitScript(watchFrames, FREEZE_MS);
        await page.addInitScript(() => {
            window.__taps = [];
            addEventListener('click', (e) => window.__taps.push({ time: e.timeStamp, label: e.target.getAttribute('aria-label') || e.target.textContent }),
                             { capture: true });
        });
        context.setDefaultTimeout(WAIT.load);
        await page.goto(proxy.url + '/', { timeout: WAIT.load });
        await waitInPage(page, 'the launch card over the shaped link',
                         () => performance.getEntriesByName('tapes-launch-card').length > 0, null, { timeout: WAIT.load });
        const launchCard = await page.evaluate(() => performance.getEntriesByName('tapes-launch-card')[0].startTime);
        const p = player(page, { timeout: WAIT.load });
        await toMenu(p);
        await p.press(p.button('Tape 1: The House'));
        await p.scene('episode1');
        await waitInPage(page, 'Episode 1\'s first frame over the shaped link',
                         () => 'ep1/scene1.mp4' in window.tapes.firstFrames, null, { timeout: WAIT.load });
        await waitInPage(page, 'Episode 1\'s first clip moving over the shaped link',
                         () => 'ep1/scene1.mp4' in window.tapes.firstMoving, null, { timeout: WAIT.load });
        const first = await page.evaluate(() => ({
            frame: window.tapes.firstFrames['ep1/scene1.mp4'],
            moving: window.tapes.firstMoving['ep1/scene1.mp4'],
            revealed: window.tapes.revealed['ep1/scene1.mp4'],
            tap: window.__taps.filter((t) => t.label === 'Tape 1: The House').pop().time,
            origin: performance.timeOrigin,
        }));
        await p.answer('yes');
        await p.press(p.button('Right door'));
        await p.answer('apple');
        await p.scene('menu');
        const sessionMs = Date.now() - started;
        const bytesSession = proxy.bytes();
        const stalls = await page.evaluate(() => window.tapes.stalls.filter(
            (s) => s.src.startsWith('ep1/') && !(s.src === 'ep1/scene1.mp4' && s.start)));
        const watched = await page.evaluate(() => ({
            freezes: window.__freezes.filter((f) => f.src && f.src.startsWith('ep1/')),
            switches: window.tapes.switches.filter((s) => s.src.startsWith('ep1/'))
                .map((s) => ({ src: s.src, input: s.input, ms: s.frameAt === null ? null : s.frameAt - s.inputTime })),
            renditions: window.tapes.renditions,
            throughput: window.tapes.throughput,
        }));
        // An answer whose next clip moved more than FREEZE_MS after it: the picture before it held as long.
        for (const sw of watched.switches)
            if (sw.ms === null || sw.ms > FREEZE_MS)
                watched.freezes.push({ src: sw.src, seconds: sw.ms === null ? null : sw.ms / 1000, at: 0, switch: true });
        // The first clip's start: from when it is first seen to its first moving frame, the page's own wait.
        const held = first.moving - (first.revealed ?? first.frame);
        if (held > FREEZE_MS)
            watched.freezes.unshift({ src: 'ep1/scene1.mp4', seconds: held / 1000, at: 0, start: true });
        let cachedAfter = null;
        if (untilCached) {
            const t = Date.now();
            const cached = await waitInPage(page, 'every clip cached', () => window.tapes.offlineReady, null,
                                            { timeout: untilCached }).then(() => true, () => false);
            cachedAfter = cached ? Date.now() - t : null;
        }
        return { launchCard, firstFrame: first.frame - first.tap, firstMoving: first.moving - first.tap, stalls,
                 ...watched,
                 bytesBeforeFirstFrame: proxy.bytes(first.origin + first.frame), bytesSession,
                 bytesCached: proxy.bytes(), cachedAfter, sessionMs, requests: proxy.log.length, errors,
                 log: proxy.log };
    } finally {
        await context.close();
        await proxy.close();
    }
}
