// Episode 1 on a phone's network, cold: a fresh browser context (no HTTP cache, no service worker) whose every
// request goes through one shared 1.6 Mbit/s link with 150 ms before each response (shaped_proxy.mjs), its
// page's CPU slowed down 4 times (CDP Emulation.setCPUThrottlingRate). The launch card, Play, then Episode 1 by
// its right answers at real speed, back to the menu. Shared by network_test.mjs and bench/web_budgets.mjs.
import { startShapedProxy } from './shaped_proxy.mjs';
import { PHONE, WAIT, player, toMenu, waitInPage } from './sessions.mjs';

/// Returns {launchCard, firstFrame (ms from the tap on Episode 1 to its first clip's first presented frame),
/// stalls (in Episode 1 after its first clip started), bytesBeforeFirstFrame, bytesSession, bytesCached,
/// cachedAfter (ms after the session until every clip was cached, or null), sessionMs, requests, errors}.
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
        const first = await page.evaluate(() => ({
            frame: window.tapes.firstFrames['ep1/scene1.mp4'],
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
        let cachedAfter = null;
        if (untilCached) {
            const t = Date.now();
            const cached = await waitInPage(page, 'every clip cached', () => window.tapes.offlineReady, null,
                                            { timeout: untilCached }).then(() => true, () => false);
            cachedAfter = cached ? Date.now() - t : null;
        }
        return { launchCard, firstFrame: first.frame - first.tap, stalls,
                 bytesBeforeFirstFrame: proxy.bytes(first.origin + first.frame), bytesSession,
                 bytesCached: proxy.bytes(), cachedAfter, sessionMs, requests: proxy.log.length, errors,
                 log: proxy.log };
    } finally {
        await context.close();
        await proxy.close();
    }
}
