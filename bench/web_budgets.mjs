// The browser page's budgets, measured in Debian's headless Chromium against build/web (tools/web.sh
// --build-only) and printed one per line with their limit and "met" or "MISSED":
//   size          the page's wasm + JS, gzipped and brotli (at most 512 KB)
//   launch        navigation to the launch card ready to tap ("Tap to start"), on localhost (at most 1 s)
//   switch        from the tap or Enter that answers (event.timeStamp) to the next clip's first frame on screen,
//                 over every answer of every episode, right and wrong, at the phone viewport (390x844, touch) and
//                 real speed: median at most 16.7 ms, worst at most 33 ms. A next clip whose first frame was
//                 already presented under the clip on screen shows it in the first frame painted after the input:
//                 the Event Timing API's duration for that input (requestVideoFrameCallback reports no frame that
//                 is already with the compositor); one that was not ready shows it at its first
//                 requestVideoFrameCallback presentationTime. Also printed: the commit of the next animation frame,
//                 when the first new frame after the input is presented (the clip moving), the input delay.
//   end→prompt    a clip's natural end to its prompt on screen: the commit of the frame that shows the prompt,
//                 after the clip's last presented frame has had its time (its presentation + one clip frame, or
//                 up to the clip's duration where its sound runs past its last picture): at most 16.7 ms
//   memory        JS heap plus wasm memory after the three episodes (at most 64 MB)
//   shaped        a cold visit through one shared 1.6 Mbit/s link with 150 ms before each response, CPU x4
//                 (tests/web/shaped_proxy.mjs): launch card (at most 3 s), Episode 1's first frame after the tap
//                 (at most 2 s), stalls in Episode 1 after its first clip starts (none), bytes moved before that
//                 first frame and over the session (launch to the menu after Episode 1; then until every clip
//                 is cached, at most 60 s more)
// A measurement, not a test: it exits 0 whether targets are met or not, unless it could not measure.
// Usage: node bench/web_budgets.mjs [PAGE_DIR] [--skip-shaped]   (run from the repository; default build/web)
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const web = (file) => import(pathToFileURL(path.join(repo, 'tests', 'web', file)).href);
const { startServer, launchChromium, PHONE, player, playEveryAnswer, toMenu } = await web('sessions.mjs');
const { shapedEpisode1 } = await web('network_session.mjs');
const args = process.argv.slice(2);
const pageDir = args.find((a) => !a.startsWith('--')) || path.join(repo, 'build', 'web');
if (!existsSync(path.join(pageDir, 'index.html'))) {
    console.error(`web_budgets: no page in ${pageDir} (tools/web.sh --build-only makes it)`);
    process.exit(2);
}

function report(name, value, unit, limit, better = 'lower') {
    const met = better === 'lower' ? value <= limit : value >= limit;
    console.log(`${name.padEnd(22)} ${value.toFixed(1).padStart(9)} ${unit.padEnd(3)} (target ${better === 'lower' ? '<=' : '>='} ` +
                `${limit} ${unit})  ${met ? 'met' : 'MISSED'}`);
}
const info = (name, text) => console.log(`${name.padEnd(22)} ${text}`);
const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

// ---- Size -------------------------------------------------------------------------------------------------------
const shipped = ['tapes_page.wasm', 'tapes_page.js', 'tapes.js', 'clips.js', 'sw.js'];
let gzipped = 0;
let brotli = 0;
for (const file of shipped) {
    const body = readFileSync(path.join(pageDir, file));
    gzipped += gzipSync(body, { level: 9 }).length;
    brotli += brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}
report('size (gzip)', gzipped / 1024, 'KB', 512);
report('size (brotli)', brotli / 1024, 'KB', 512);

const server = await startServer(pageDir);
const browser = await launchChromium(['--enable-precise-memory-info']);
try {
    // ---- Launch card: the median of five cold loads (a fresh context each: no cache, no service worker). ----
    const launches = [];
    for (let i = 0; i < 5; i++) {
        const context = await browser.newContext(PHONE);
        const page = await context.newPage();
        await page.goto(server.origin + '/');
        await page.waitForFunction(() => performance.getEntriesByName('tapes-launch-card').length > 0);
        launches.push(await page.evaluate(() => performance.getEntriesByName('tapes-launch-card')[0].startTime));
        await context.close();
    }
    report('launch', median(launches), 'ms', 1000);

    // ---- The browser's own floor: a tap on a page that does nothing but recolour a box. ----
    {
        const context = await browser.newContext(PHONE);
        const page = await context.newPage();
        await page.goto(server.origin + '/media/durations.json'); // same origin, nothing running
        await page.evaluate(() => {
            document.body.innerHTML = '<button id="b" style="width:300px;height:120px">tap</button><div id="d" ' +
                'style="width:300px;height:120px;background:#000"></div>';
            window.__floor = { click: [], keydown: [] };
            new PerformanceObserver((list) => {
                for (const e of list.getEntries())
                    if (e.name in window.__floor)
                        window.__floor[e.name].push(e.duration);
            }).observe({ type: 'event', durationThreshold: 16 });
            let n = 0;
            const recolour = () => { document.getElementById('d').style.background = n++ % 2 ? '#000' : '#fff'; };
            document.getElementById('b').addEventListener('click', recolour);
            document.addEventListener('keydown', (e) => { if (e.key === 'Enter') recolour(); });
        });
        for (let i = 0; i < 12; i++) {
            await page.tap('#b');
            await page.waitForTimeout(180 + 13 * i);
        }
        await page.evaluate(() => document.activeElement && document.activeElement.blur());
        for (let i = 0; i < 12; i++) {
            await page.keyboard.press('Enter');
            await page.waitForTimeout(180 + 13 * i);
        }
        const floor = await page.evaluate(() => window.__floor);
        for (const [kind, list] of [['tap', floor.click], ['Enter', floor.keydown]]) {
            const counted = [...list, ...Array(Math.max(0, 12 - list.length)).fill(16)];
            info(`switch floor (${kind})`, `an empty page recolouring a box on ${kind}, painted after: median ` +
                 `${median(counted).toFixed(1)} ms, worst ${Math.max(...counted).toFixed(1)} ms (Event Timing, 12 ` +
                 `inputs; under 16 ms counts as 16)`);
        }
        await context.close();
    }

    // ---- Every answer of every episode at real speed on the phone viewport, then memory. ----
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    await page.addInitScript(() => {
        window.__eventTimings = [];
        new PerformanceObserver((list) => {
            for (const e of list.getEntries())
                if (e.name === 'click' || e.name === 'keydown')
                    window.__eventTimings.push({ name: e.name, start: e.startTime, duration: e.duration,
                                                 delay: e.processingStart - e.startTime,
                                                 processing: e.processingEnd - e.processingStart });
        }).observe({ type: 'event', durationThreshold: 16, buffered: true });
    });
    await page.goto(server.origin + '/');
    const p = player(page, { timeout: 60000 });
    await toMenu(p);
    await playEveryAnswer(p);
    await page.waitForTimeout(500);
    const { switches, clipEnds, eventTimings, stalls } = await page.evaluate(() => ({
        switches: window.tapes.switches, clipEnds: window.tapes.clipEnds, stalls: window.tapes.stalls,
        eventTimings: window.__eventTimings }));
    // The frame that shows a ready next clip is the first painted after the answer's handlers: the Event Timing
    // API's duration for that input (8 ms steps; an input it does not list was painted within 16 ms).
    const timingOf = (s) => eventTimings.find((e) => Math.abs(s.inputTime - e.start) < 1);
    const shownAt = (s) => (s.ready ? (timingOf(s) ? timingOf(s).duration : 16) : s.frameAt - s.inputTime);
    const shown = switches.map(shownAt).filter((x) => !Number.isNaN(x));
    const notReady = switches.filter((s) => !s.ready).map((s) => s.src);
    info('switches', `${switches.length} answers, ${notReady.length} with the next clip not ready` +
         (notReady.length ? ` (${notReady.join(', ')})` : ''));
    for (const s of switches)
        info('', `${s.src.padEnd(24)} ${s.input.padEnd(7)} ${s.ready ? 'ready' : 'not ready'}: shown ` +
             `${shownAt(s).toFixed(1)} ms (next commit ${(s.paintAt - s.inputTime).toFixed(1)} ms), moving ` +
             `${s.frameAt === null ? '?' : (s.frameAt - s.inputTime).toFixed(1)} ms`);
    for (const kind of ['click', 'keydown']) {
        const of = switches.filter((sw) => sw.input === kind).map(shownAt);
        if (of.length)
            info(`switch by ${kind === 'click' ? 'tap' : 'Enter'}`, `${of.length} answers: median ${median(of).toFixed(1)} ms, ` +
                 `worst ${Math.max(...of).toFixed(1)} ms`);
    }
    report('switch median', median(shown), 'ms', 16.7);
    report('switch worst', Math.max(...shown), 'ms', 33);
    const moving = switches.filter((s) => s.frameAt !== null).map((s) => s.frameAt - s.inputTime);
    info('switch, moving', `first new frame after the input (rVFC presentationTime): median ${median(moving).toFixed(1)} ms, ` +
         `worst ${Math.max(...moving).toFixed(1)} ms`);
    const answerTimings = eventTimings.filter((e) => switches.some((s) => Math.abs(s.inputTime - e.start) < 1));
    info('switch, event timing', `${answerTimings.length} of ${switches.length} answers painted 16 ms or more after ` +
         `the input (the API's threshold)` +
         (answerTimings.length ? `, worst ${Math.max(...answerTimings.map((e) => e.duration))} ms; input delay median ` +
          `${median(answerTimings.map((e) => e.delay)).toFixed(1)} ms, handlers median ` +
          `${median(answerTimings.map((e) => e.processing)).toFixed(1)} ms` : ''));
    // The clip's time is over when its last frame has had its length (or, where its sound goes on past its last
    // picture, when the clip's duration is reached).
    const endOf = (e) => e.lastFrame + Math.max(e.frameLength, e.duration - e.lastMediaTime) * 1000;
    const gaps = clipEnds.filter((e) => e.promptPaint !== null).map((e) => e.promptPaint - endOf(e));
    info('end→prompt', `${gaps.length} natural ends: ` + clipEnds.map((e) => `${e.src} ${(e.promptPaint - e.lastFrame).toFixed(1)}`).join(', ') +
         ' ms after the last frame');
    report('end→prompt worst', Math.max(...gaps), 'ms', 16.7);
    info('stalls', stalls.length ? JSON.stringify(stalls) : 'none');
    const memory = await page.evaluate(() => performance.memory.usedJSHeapSize + window.tapes.wasmMemoryBytes());
    report('memory', memory / (1024 * 1024), 'MB', 64);
    await context.close();

    // ---- A phone's network. ----
    if (!args.includes('--skip-shaped')) {
        const shaped = await shapedEpisode1(browser, server.origin, { untilCached: 60000 });
        report('shaped launch card', shaped.launchCard, 'ms', 3000);
        report('shaped first frame', shaped.firstFrame, 'ms', 2000);
        report('shaped stalls', shaped.stalls.length, '', 0);
        if (shaped.stalls.length)
            info('', JSON.stringify(shaped.stalls));
        info('shaped bytes', `${(shaped.bytesBeforeFirstFrame / 1024).toFixed(0)} KB before the first frame, ` +
             `${(shaped.bytesSession / 1024).toFixed(0)} KB over the session, ` +
             (shaped.cachedAfter === null ? 'not all cached within 60 s more' :
                 `${(shaped.bytesCached / 1024).toFixed(0)} KB once every clip was cached (${(shaped.cachedAfter / 1000).toFixed(1)} s later)`));
        info('shaped session', `${(shaped.sessionMs / 1000).toFixed(1)} s wall time, ${shaped.requests} responses`);
    }
} finally {
    await browser.close();
    await server.stop();
}
