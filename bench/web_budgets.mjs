// The browser page's budgets, measured in Debian's headless Chromium against build/web (tools/web.sh
// --build-only) and printed one per line with their limit and "met" or "MISSED":
//   size          the page's wasm + JS, gzipped and brotli (at most 512 KB)
//   launch        navigation to the launch card ready to tap ("Tap to start"), on localhost (at most 1 s)
//   switch        from the tap or Enter that answers (event.timeStamp) to the next clip's first new frame on
//                 screen (its first requestVideoFrameCallback presentationTime after the input: the clip moving),
//                 over every answer of every episode, right and wrong, at the phone viewport (390x844, touch) and
//                 real speed, the episodes played `--rounds` times (2: a switch takes one or two of the screen's
//                 frames, so one sample of each says little); beside each, the same switch (from the same clip to
//                 the same clip, by the same input, over a clip that plays or waits at its end as the page's did)
//                 on the two-video floor (bench/web_floor.html: the plainest page that switches between two
//                 <video> elements), in the same run. A one-frame switch is below what the browser itself takes,
//                 so the budget is relative, by tap and by Enter: the median at most 1.1 times the floor's median,
//                 the worst at most 1.5 times the floor's worst. Also printed for each: the paint after the input
//                 (the Event Timing API's duration), the page's and the floor's.
//   end→prompt    a clip's natural end to its prompt on screen: the commit of the frame that shows the prompt,
//                 after the clip's last presented frame has had its time (its presentation + one clip frame, or
//                 up to the clip's duration where its sound runs past its last picture): at most 16.7 ms
//   memory        JS heap plus wasm memory after the three episodes (at most 64 MB)
//   shaped        a cold visit through one shared 1.6 Mbit/s link with 150 ms before each response, CPU x4
//                 (tests/web/shaped_proxy.mjs), of the page or, with --footage DIR, of the page with Episode 1 on
//                 720p footage of about 2.5 Mbit/s (tests/tools/footage_web.py): launch card (at most 3 s),
//                 Episode 1's first moving frame after the tap (at most 1.5 s), freezes of more than 100 ms in
//                 Episode 1 between two presented frames of the clip being watched, its start included (none),
//                 the switches' median (at most 50 ms), the renditions taken, bytes moved before the first frame
//                 and over the session (launch to the menu after Episode 1; then until every clip is cached, at
//                 most 60 s more)
//   battery       one minute of Episode 1 beside the two-video floor (bench/web_battery.mjs: a plain page playing the
//                 same clips at the same moments with two <video> elements), each in a browser of its own: the CPU
//                 time of all the browser's processes (at most 1.3 times the floor's), the peak PSS of the page's
//                 renderer (at most 1.3 times the floor's); at a prompt with nothing playing, the page's main-thread
//                 task time (at most 2 % of the wall time)
// Every wait is bounded (tests/web/support.mjs, WAIT) and names what it waited for when it gives up. Exit status: 0
// when every budget is met, 1 when one is MISSED, 2 when it could not measure (no page, a wait that gave up).
// Usage: node bench/web_budgets.mjs [PAGE_DIR] [--rounds N] [--skip-shaped] [--skip-battery] [--footage DIR]
//        (run from the repository; default build/web)
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const web = (file) => import(pathToFileURL(path.join(repo, 'tests', 'web', file)).href);
const { startServer, launchChromium, PHONE, WAIT, player, playEveryAnswer, toMenu, waitInPage } = await web('sessions.mjs');
const { shapedEpisode1 } = await web('network_session.mjs');
const { battery } = await import(pathToFileURL(path.join(repo, 'bench', 'web_battery.mjs')).href);
const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args[roundsAt + 1]) : 2;
if (!Number.isInteger(rounds) || rounds < 1) {
    console.error(`web_budgets: --rounds needs a whole number of at least 1, got "${args[roundsAt + 1]}"`);
    process.exit(2);
}
const footageAt = args.indexOf('--footage');
const footageDir = footageAt >= 0 ? args[footageAt + 1] : null;
if (footageAt >= 0 && !(footageDir && existsSync(path.join(footageDir, 'index.html')))) {
    console.error(`web_budgets: --footage needs a page folder (tests/tools/footage_web.py makes WORK_DIR/web)`);
    process.exit(2);
}
const pageDir = args.find((a, i) => !a.startsWith('--') && !['--rounds', '--footage'].includes(args[i - 1])) ||
    path.join(repo, 'build', 'web');
if (!existsSync(path.join(pageDir, 'index.html'))) {
    console.error(`web_budgets: no page in ${pageDir} (tools/web.sh --build-only makes it)`);
    process.exit(2);
}

let missed = 0;
/// One budget: its value against its limit (`limitText` says where a relative limit comes from).
function report(name, value, unit, limit, limitText = '') {
    const met = value <= limit;
    missed += met ? 0 : 1;
    console.log(`${name.padEnd(22)} ${value.toFixed(1).padStart(9)} ${unit.padEnd(3)} (target <= ` +
                `${limitText ? `${limitText} = ${limit.toFixed(1)}` : limit} ${unit})  ${met ? 'met' : 'MISSED'}`);
}
const info = (name, text) => console.log(`${name.padEnd(22)} ${text}`);
const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

/// Before a page's own scripts: the Event Timing API's entries for taps and keys, into window.__eventTimings.
function eventTimings() {
    window.__eventTimings = [];
    new PerformanceObserver((list) => {
        for (const e of list.getEntries())
            if (e.name === 'click' || e.name === 'keydown')
                window.__eventTimings.push({ name: e.name, start: e.startTime, duration: e.duration,
                                             delay: e.processingStart - e.startTime,
                                             processing: e.processingEnd - e.processingStart });
    }).observe({ type: 'event', durationThreshold: 16, buffered: true });
}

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
        await page.goto(server.origin + '/', { timeout: WAIT.load });
        await waitInPage(page, 'the launch card', () => performance.getEntriesByName('tapes-launch-card').length > 0,
                         null, { timeout: WAIT.load });
        launches.push(await page.evaluate(() => performance.getEntriesByName('tapes-launch-card')[0].startTime));
        await context.close();
    }
    report('launch', median(launches), 'ms', 1000);

    // ---- Every answer of every episode at real speed on the phone viewport, then memory. ----
    const context = await browser.newContext(PHONE);
    context.setDefaultTimeout(WAIT.step);
    const page = await context.newPage();
    await page.addInitScript(eventTimings);
    await page.goto(server.origin + '/');
    const p = player(page);
    await toMenu(p);
    for (let round = 0; round < rounds; round++)
        await playEveryAnswer(p);
    await waitInPage(page, 'the last answer\'s first new frame and paint',
                     () => window.tapes.switches.every((s) => s.frameAt !== null && s.paintAt !== null), null,
                     { timeout: WAIT.frame }).catch(() => {}); // one that never came is reported below
    const { switches, clipEnds, timings, stalls } = await page.evaluate(() => ({
        switches: window.tapes.switches, clipEnds: window.tapes.clipEnds, stalls: window.tapes.stalls,
        timings: window.__eventTimings }));

    // ---- The same switches on the two-video floor (web_floor.html), in the same run. ----
    const floorContext = await browser.newContext({ ...PHONE, serviceWorkers: 'block' });
    floorContext.setDefaultTimeout(WAIT.step);
    await floorContext.route('**/floor/', (route) => route.fulfill({
        contentType: 'text/html', body: readFileSync(path.join(repo, 'bench', 'web_floor.html')) }));
    const floorPage = await floorContext.newPage();
    await floorPage.addInitScript(eventTimings);
    await floorPage.goto(server.origin + '/floor/');
    for (const s of switches) {
        await floorPage.evaluate(({ from, to, playing }) => window.floor.prepare(from, to, { playing }),
                                 { from: s.from, to: s.src, playing: s.fromPlaying });
        if (s.input === 'click') {
            await floorPage.tap('#answer');
        } else {
            await floorPage.focus('#field');
            await floorPage.keyboard.press('Enter');
        }
        await waitInPage(floorPage, `the floor's switch to ${s.src}: its first new frame`,
                         () => window.floor.switches.at(-1).frameAt !== null, null, { timeout: WAIT.frame })
            .catch(() => {});
    }
    const floor = await floorPage.evaluate(() => ({ switches: window.floor.switches, timings: window.__eventTimings }));
    await floorContext.close();

    // Tap (or Enter) to the next clip's first new frame; and to the paint after the input (the Event Timing API's
    // duration, in 8 ms steps; an input it does not list was painted within 16 ms).
    const moving = (x) => (x && x.frameAt !== null ? x.frameAt - x.inputTime : Infinity);
    const paint = (x, list) => {
        const t = list.find((e) => Math.abs(x.inputTime - e.start) < 1);
        return t ? t.duration : 16;
    };
    // The first wrong answer of each episode in each round (the first answer that plays a clip ending in _failed).
    const firstWrong = new Set();
    const perRound = switches.length / rounds;
    for (let round = 0; round < rounds; round++) {
        const of = switches.slice(round * perRound, (round + 1) * perRound);
        for (const episode of new Set(of.map((s) => s.src.split('/')[0]))) {
            const wrong = of.find((s) => s.src.startsWith(episode + '/') && /_failed\.mp4$/.test(s.src));
            if (wrong)
                firstWrong.add(wrong);
        }
    }
    info('switches', `${switches.length} answers, each beside the same switch on the two-video floor: tap or Enter ` +
         'to the next clip\'s first new frame (rVFC presentationTime), game / floor = ratio; the paint after the input');
    const rows = switches.map((s, i) => ({ s, game: moving(s), floor: moving(floor.switches[i]),
                                           kind: s.input === 'click' ? 'tap' : 'Enter' }));
    for (const r of rows) {
        const f = floor.switches[rows.indexOf(r)];
        info('', `${`${r.s.from} → ${r.s.src}`.padEnd(44)} ${r.kind.padEnd(5)} ${r.game.toFixed(1).padStart(6)} / ` +
             `${r.floor.toFixed(1).padStart(6)} ms = ${(r.game / r.floor).toFixed(2)}   paint ` +
             `${paint(r.s, timings)} / ${f ? paint(f, floor.timings) : '?'} ms` +
             `${r.s.ready ? '' : ', next clip not ready'}${r.s.fromPlaying ? ', over a playing clip' : ''}` +
             `${firstWrong.has(r.s) ? ', the episode\'s first wrong answer' : ''}`);
    }
    for (const kind of ['tap', 'Enter']) {
        const of = rows.filter((r) => r.kind === kind);
        if (!of.length)
            continue;
        const game = of.map((r) => r.game);
        const base = of.map((r) => r.floor);
        info(`switch by ${kind}`, `${of.length} answers: game median ${median(game).toFixed(1)} ms, worst ` +
             `${Math.max(...game).toFixed(1)} ms; floor median ${median(base).toFixed(1)} ms, worst ` +
             `${Math.max(...base).toFixed(1)} ms; ratio median ${(median(game) / median(base)).toFixed(2)}, worst ` +
             `${(Math.max(...game) / Math.max(...base)).toFixed(2)}`);
        report(`switch ${kind} median`, median(game), 'ms', 1.1 * median(base), `1.1 x the floor's ${median(base).toFixed(1)}`);
        report(`switch ${kind} worst`, Math.max(...game), 'ms', 1.5 * Math.max(...base),
               `1.5 x the floor's ${Math.max(...base).toFixed(1)}`);
    }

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
        const shapedServer = footageDir ? await startServer(footageDir) : server;
        let shaped;
        try {
            shaped = await shapedEpisode1(browser, shapedServer.origin, { untilCached: 60000 });
        } finally {
            if (shapedServer !== server)
                await shapedServer.stop();
        }
        info('shaped page', footageDir ? `${footageDir} (Episode 1 on footage)` : pageDir);
        const ep1 = Object.entries(shaped.renditions).filter(([src]) => src.startsWith('ep1/'));
        info('shaped renditions', `${ep1.map(([src, r]) => `${src} ${r.height || 'its own'}${r.height ? 'p' : ''}`)
            .join(', ')}; the link measured ${shaped.throughput === null ? 'nothing'
            : (shaped.throughput / 1e6).toFixed(2) + ' Mbit/s'}`);
        report('shaped launch card', shaped.launchCard, 'ms', 3000);
        report('shaped first moving', shaped.firstMoving, 'ms', 1500);
        report('shaped freezes', shaped.freezes.length, '', 0);
        if (shaped.freezes.length)
            info('', JSON.stringify(shaped.freezes));
        const switches = shaped.switches.map((x) => (x.ms === null ? Infinity : x.ms));
        info('shaped switches', switches.map((x) => x.toFixed(1)).join(', ') + ' ms');
        report('shaped switch median', median(switches), 'ms', 50);
        info('shaped bytes', `${(shaped.bytesBeforeFirstFrame / 1024).toFixed(0)} KB before the first frame, ` +
             `${(shaped.bytesSession / 1024).toFixed(0)} KB over the session, ` +
             (shaped.cachedAfter === null ? 'not all cached within 60 s more' :
                 `${(shaped.bytesCached / 1024).toFixed(0)} KB once every clip was cached (${(shaped.cachedAfter / 1000).toFixed(1)} s later)`));
        info('shaped session', `${(shaped.sessionMs / 1000).toFixed(1)} s wall time, ${shaped.requests} responses`);
    }

    // ---- A phone's battery: the game's minute and the floor's, each in a browser of its own. ----
    if (!args.includes('--skip-battery'))
        await battery(server.origin, pageDir, { report, info });
} catch (error) {
    console.error(`web_budgets: could not measure: ${error && error.stack || error}`);
    process.exitCode = 2;
} finally {
    await browser.close();
    await server.stop();
}
if (process.exitCode !== 2 && missed) {
    console.log(`web_budgets: ${missed} budget(s) MISSED`);
    process.exitCode = 1;
}
