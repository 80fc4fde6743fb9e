// The page on a phone's network, cold (network_session.mjs: one shared 1.6 Mbit/s link, 150 ms before each
// response, CPU x4, no cache and no service worker yet), with Episode 1 on filmed footage (FOOTAGE_PAGE_DIR, made by
// tests/tools/footage_web.py: its clips 720p at about 2.5 Mbit/s, with their lighter renditions): the launch card
// within 3 s, Episode 1's first moving frame within 1.5 s of the tap that opens it, no freeze of more than 100 ms
// in Episode 1 (between two presented frames of the clip being watched, the first clip's start included), the
// switches to the next clip at most 50 ms at the median, the wasm moved once and no console error; on the same page
// unshaped, the top rendition plays. Then the service worker on a copy of the page: every clip precached while one file is missing
// and that one fetched again later; one cache named after the build; a host that answers 503 to everything still
// starts the page from the cache; a new build at the next launch replaces the cache and the old media with it. And
// a new build that comes out while the page plays: its worker waits while a clip plays (the old worker's precaching
// held in the middle of a file, as on a slow link), takes over at the prompt, the old cache goes and no old entry
// answers; the page says "A new version is ready", and its Reload brings up the new build's page.
// Usage: node network_test.mjs PAGE_DIR FOOTAGE_PAGE_DIR
import { cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { shapedEpisode1 } from './network_session.mjs';
import { startShapedProxy } from './shaped_proxy.mjs';
import { WAIT, freePort, hideable, startServer, launchChromium, PHONE, player, setHidden, toMenu, waitInPage,
         waitUntil } from './sessions.mjs';
import { Checks, axeViolations, checkScreen, measureScreen } from './support.mjs';

const [pageDir, footageDir] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html')) || !footageDir ||
    !existsSync(path.join(footageDir, 'index.html'))) {
    console.error('usage: node network_test.mjs PAGE_DIR FOOTAGE_PAGE_DIR   (PAGE_DIR: tools/web.sh --build-only; ' +
                  'FOOTAGE_PAGE_DIR: WORK_DIR/web of tests/tools/footage_web.py)');
    process.exit(2);
}
const failures = [];
function check(condition, message) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
    if (!condition)
        failures.push(message);
}

const median = (xs) => {
    const v = [...xs].sort((a, b) => a - b);
    return v.length ? (v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2) : NaN;
};

const server = await startServer(pageDir);
const footage = await startServer(footageDir);
const browser = await launchChromium();
const started = Date.now();
try {
    const s = await shapedEpisode1(browser, footage.origin);
    const renditions = Object.entries(s.renditions).filter(([src]) => src.startsWith('ep1/'))
        .map(([src, r]) => `${src} ${r.height}p (${r.why})`);
    console.log(`  renditions: ${renditions.join('; ')}; the link measured ` +
                `${s.throughput === null ? 'nothing' : (s.throughput / 1e6).toFixed(2) + ' Mbit/s'}`);
    check(s.launchCard <= 3000, `the launch card within 3 s: ${s.launchCard.toFixed(0)} ms`);
    check(s.firstMoving <= 1500, `Episode 1's first moving frame within 1.5 s of the tap: ${s.firstMoving.toFixed(0)} ms ` +
          `(its first frame at ${s.firstFrame.toFixed(0)} ms)`);
    check(s.freezes.length === 0, `no freeze of more than 100 ms in Episode 1: ${JSON.stringify(s.freezes)}`);
    const switches = s.switches.map((x) => (x.ms === null ? Infinity : x.ms));
    check(switches.length >= 3 && median(switches) <= 50,
          `the switches to the next clip at most 50 ms at the median: ${median(switches).toFixed(1)} ms ` +
          `(${switches.map((x) => x.toFixed(0)).join(', ')})`);
    check(s.errors.length === 0, `no console error: ${JSON.stringify(s.errors)}`);
    const shell = s.log.filter((line) => / \/(index\.html|tapes_page\.wasm|tapes_page\.js|tapes\.js)? /.test(line + ' '));
    const wasm = s.log.filter((line) => /^200 \/tapes_page\.wasm /.test(line));
    check(wasm.length === 1, `the wasm moved once (${wasm.length}): ${JSON.stringify(shell)}`);
    console.log(`  ${(s.bytesBeforeFirstFrame / 1024).toFixed(0)} KB before the first frame, ` +
                `${(s.bytesSession / 1024).toFixed(0)} KB over the session, ${s.requests} responses, ` +
                `${(s.sessionMs / 1000).toFixed(1)} s`);
    await topRendition();
    await offlineCopy();
    await updateArrives();
} catch (error) {
    failures.push(String(error && error.stack || error));
    console.log('FAIL ' + (error && error.stack || error));
} finally {
    await browser.close();
    await server.stop();
    await footage.stop();
}

/// The footage page on the loopback link: the clips take their top renditions (720p) on a phone; on a screen where
/// the picture is drawn 360 pixels high, no larger one than 360p.
async function topRendition() {
    const cases = [
        { name: 'on an unshaped link the top rendition plays', options: PHONE, height: 720, file: 'ep1/scene1.mp4' },
        { name: 'a picture drawn 360 px high takes no larger rendition', height: 360, file: 'ep1/scene1.360.mp4',
          options: { viewport: { width: 640, height: 360 }, deviceScaleFactor: 1 } },
    ];
    for (const c of cases) {
        const context = await browser.newContext(c.options);
        context.setDefaultTimeout(WAIT.step);
        try {
            const page = await context.newPage();
            await page.goto(footage.origin + '/?rate=16');
            const p = player(page, { touch: Boolean(c.options.hasTouch) });
            await toMenu(p);
            await p.press(p.button('Tape 1: The House'));
            await p.scene('episode1');
            await p.playing('ep1/scene1.mp4');
            const shown = await page.evaluate(() => {
                const v = [...document.querySelectorAll('video')].find((e) => e.dataset.clip === 'ep1/scene1.mp4');
                return { height: v.videoHeight, file: v.src.replace(/^.*\/media\//, ''),
                         rendition: window.tapes.renditions['ep1/scene1.mp4'] };
            });
            check(shown.height === c.height && shown.file === c.file, `${c.name}: ${JSON.stringify(shown)}`);
        } finally {
            await context.close();
        }
    }
}

async function offlineCopy() {
    const copy = mkdtempSync(path.join(os.tmpdir(), 'tapes-web-'));
    cpSync(pageDir, copy, { recursive: true });
    const port = await freePort();
    const context = await browser.newContext(PHONE);
    context.setDefaultTimeout(WAIT.step);
    try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push('page error: ' + e.message));
        // One clip's sound is missing at first: the others are cached meanwhile, and it is fetched again later.
        const missing = path.join(copy, 'media', 'ep3', 'end.m4a');
        const aside = missing + '.aside';
        renameSync(missing, aside);
        let host = await startServer(copy, port);
        await page.goto(host.origin + '/');
        // Every rendition of every clip's picture and sound.
        const ladders = JSON.parse(readFileSync(path.join(copy, 'media', 'renditions.json'), 'utf8'));
        const wanted = [...Object.values(ladders.clips), ...Object.values(ladders.sounds)]
            .flatMap((list) => list.map((r) => 'media/' + r.file)).filter((f) => f !== 'media/ep3/end.m4a');
        const cachedAll = await waitUntil(`the ${wanted.length} files other than the missing one precached`, async () => {
            const keys = await page.evaluate(async () => {
                const names = await caches.keys();
                if (!names.length)
                    return [];
                const cache = await caches.open(names[0]);
                return (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1));
            });
            return wanted.every((f) => keys.includes(f));
        }, { timeout: WAIT.load, every: 250 }).catch((error) => {
            console.log(`  ${error.message}`);
            return false;
        });
        check(cachedAll, `one file failing, the ${wanted.length} others are precached all the same`);
        check(!(await page.evaluate(() => window.tapes.offlineReady)), 'not told "cached" while a file is missing');
        renameSync(aside, missing);
        await waitInPage(page, 'every clip cached once the missing file is back', () => window.tapes.offlineReady, null,
                         { timeout: WAIT.load });
        check(true, 'the failed file is fetched again later, and then every clip is cached');
        const build = /^const BUILD = '([^']+)';/m.exec(readFileSync(path.join(copy, 'sw.js'), 'utf8'))[1];
        const keys = await page.evaluate(() => caches.keys());
        check(JSON.stringify(keys) === JSON.stringify(['tapes-' + build]), `one cache, named after the build: ${keys}`);

        // A host that answers every request with 503: the page still starts, from the cache.
        await host.stop();
        const broken = http.createServer((req, res) => { res.writeHead(503); res.end('down'); });
        await new Promise((resolve) => broken.listen(port, '127.0.0.1', resolve));
        await page.reload();
        const started = await waitUntil('"Tap to start" from the cached shell while the host answers 503',
                                        () => page.getByRole('button', { name: 'Tap to start' }).isVisible())
            .then(() => true, (error) => {
                console.log(`  ${error.message}`);
                return false;
            });
        check(started, 'a host answering 503 to everything: the page starts from its cached shell');
        await new Promise((resolve) => broken.close(resolve));

        // A new build at the next launch: its worker's cache replaces the old one, with the changed sound; the page
        // is the new build's already, so it offers no reload.
        const newSound = { length: makeBuild(copy, 'next') };
        host = await startServer(copy, port);
        await page.reload();
        await waitUntil('the new build\'s cache alone', async () =>
            JSON.stringify(await page.evaluate(() => caches.keys())) === '["tapes-next"]', { timeout: WAIT.load })
            .catch((error) => console.log(`  ${error.message}`));
        await waitInPage(page, 'the new build\'s clips cached', () => window.tapes.offlineReady, null, { timeout: WAIT.load })
            .catch((error) => console.log(`  ${error.message}`));
        const after = await page.evaluate(async () => ({
            keys: await caches.keys(),
            sound: (await (await caches.open('tapes-next')).match('media/ep1/scene1.m4a'))?.headers.get('Content-Length'),
        }));
        check(JSON.stringify(after.keys) === '["tapes-next"]', `a new build replaces the old cache: ${after.keys}`);
        check(Number(after.sound) === newSound.length,
              `the new build's media are cached, not the old: a sound of ${after.sound} bytes, new ${newSound.length}`);
        const relaunched = await page.evaluate(() => ({ build: window.tapes.build,
                                                        notice: !document.getElementById('update').hidden }));
        check(relaunched.build === 'next' && !relaunched.notice,
              `at the next launch the page is the new build's and offers no reload: ${JSON.stringify(relaunched)}`);
        check(errors.length === 0, `offline copy: no page error: ${JSON.stringify(errors)}`);
        await host.stop();
    } finally {
        await context.close();
        rmSync(copy, { recursive: true, force: true });
    }
}
/// Makes the copy of the page in `dir` the build `name`: its worker and its page name it (the lines tools/web.sh
/// writes), and the sound of Episode 1's first clip is another one (Episode 2's), so that a test sees which build
/// answers. Returns the new sound's size.
function makeBuild(dir, name) {
    for (const file of ['sw.js', 'tapes.js']) {
        const target = path.join(dir, file);
        const text = readFileSync(target, 'utf8');
        if (!/^const BUILD = '[^']+';/m.test(text))
            throw new Error(`${target}: no BUILD line`);
        writeFileSync(target, text.replace(/^const BUILD = '[^']+';/m, `const BUILD = '${name}';`));
        rmSync(target + '.br', { force: true });
        rmSync(target + '.gz', { force: true });
    }
    const sound = readFileSync(path.join(dir, 'media', 'ep2', 'scene1.m4a'));
    writeFileSync(path.join(dir, 'media', 'ep1', 'scene1.m4a'), sound);
    return sound.length;
}

/// Build A is served and played; build B comes out while Episode 1's first clip plays.
async function updateArrives() {
    const a = mkdtempSync(path.join(os.tmpdir(), 'tapes-web-a-'));
    const b = mkdtempSync(path.join(os.tmpdir(), 'tapes-web-b-'));
    cpSync(pageDir, a, { recursive: true });
    cpSync(pageDir, b, { recursive: true });
    const buildA = /^const BUILD = '([^']+)';/m.exec(readFileSync(path.join(a, 'sw.js'), 'utf8'))[1];
    const soundB = makeBuild(b, 'next');
    const hostA = await startServer(a);
    const hostB = await startServer(b);
    // The old worker's precaching held in the middle of a file, as on a slow link: a worker busy with an event,
    // which the new one cannot replace while it is.
    const held = /\/media\/ep3\/end\.m4a$/;
    const proxy = await startShapedProxy({ origin: hostA.origin, bitsPerSecond: 1e9, latencyMs: 0,
                                           hold: { match: held, after: 0 } });
    const context = await browser.newContext(PHONE);
    context.setDefaultTimeout(WAIT.step);
    await context.addInitScript(hideable);
    try {
        const page = await context.newPage();
        const errors = [];
        page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
        page.on('pageerror', (e) => errors.push('page error: ' + e.message));
        await page.goto(proxy.url + '/');
        const p = player(page);
        await toMenu(p);
        await p.press(p.button('Tape 1: The House'));
        await p.scene('episode1');
        await p.playing('ep1/scene1.mp4');
        await waitUntil('the old worker\'s precaching to reach the held file',
                        () => proxy.requests.some((r) => held.test(r)));

        // Build B comes out; the page looks for it when it comes back into view (a phone unlocked).
        proxy.retarget(hostB.origin);
        await setHidden(page, true);
        await setHidden(page, false);
        const state = () => page.evaluate(async () => {
            const registration = await navigator.serviceWorker.getRegistration();
            return { waiting: Boolean(registration.waiting), keys: await caches.keys(),
                     playing: window.tapes.snapshot.objects.some((o) => o.clip && o.clip.playing),
                     notice: !document.getElementById('update').hidden };
        });
        const mid = await waitUntil('the new build\'s worker installed and waiting', async () => {
            const s = await state();
            return s.waiting || !s.keys.includes('tapes-' + buildA) ? s : null;
        });
        check(mid.waiting && mid.playing && mid.keys.includes('tapes-' + buildA) && !mid.notice,
              `mid-clip the new build's worker waits and the old cache answers: ${JSON.stringify(mid)}`);

        // The clip ends and its prompt comes: between clips, the new worker takes over.
        await waitUntil('"A new version is ready" at the prompt', () => page.locator('#update').isVisible());
        const taken = await page.evaluate(async () => ({
            keys: await caches.keys(),
            text: document.getElementById('update').textContent,
            prompt: window.tapes.snapshot.objects.some((o) => o.path === 'Episode/Prompts/inputText'),
            playing: window.tapes.snapshot.objects.some((o) => o.clip && o.clip.playing),
            sound: (await (await fetch('media/ep1/scene1.m4a')).arrayBuffer()).byteLength,
        }));
        check(taken.prompt && !taken.playing && taken.text.includes('A new version is ready'),
              `the new build takes over at the prompt, and the page says so: ${JSON.stringify(taken)}`);
        check(JSON.stringify(taken.keys) === '["tapes-next"]', `the old build's cache is deleted: ${taken.keys}`);
        check(taken.sound === soundB, `no old entry answers: the sound is ${taken.sound} bytes, build B's ${soundB}`);
        const screen = new Checks();
        checkScreen(screen, 'the prompt with the notice', await measureScreen(page),
                    { minTarget: 48, minText: 14, minCaption: 16 });
        const violations = await axeViolations(page);
        check(screen.failures.length === 0 && violations.length === 0, 'the prompt with the notice keeps the ' +
              `layout's rules (controls inside the view, apart, 48 px; text 14 px; axe-core: ${violations.join('; ')})`);
        failures.push(...screen.failures);
        if (process.env.TAPES_SHOTS)
            await page.screenshot({ path: path.join(process.env.TAPES_SHOTS, 'update-notice.png') });

        // Reload: the new build's page, from the new worker.
        const reloadStarted = Date.now();
        await p.press(page.getByRole('button', { name: 'Reload', exact: true }), 'Reload');
        await waitUntil('"Tap to start" of the reloaded page', () => page.evaluate(() =>
            Boolean(window.tapes && window.tapes.launchCard) && !document.getElementById('start').disabled));
        const reloaded = await page.evaluate(async () => ({ build: window.tapes.build, keys: await caches.keys(),
                                                            notice: !document.getElementById('update').hidden }));
        const seconds = (Date.now() - reloadStarted) / 1000;
        check(reloaded.build === 'next' && !reloaded.notice && JSON.stringify(reloaded.keys) === '["tapes-next"]',
              `Reload brings up the new build's page in ${seconds.toFixed(1)} s: ${JSON.stringify(reloaded)}`);
        check(errors.length === 0, `update: no console error: ${JSON.stringify(errors)}`);
    } finally {
        proxy.release();
        await context.close();
        await proxy.close();
        await hostA.stop();
        await hostB.stop();
        rmSync(a, { recursive: true, force: true });
        rmSync(b, { recursive: true, force: true });
    }
}

console.log(`network_test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
    console.log(`network_test: ${failures.length} failure(s)`);
    process.exit(1);
}
console.log('network_test: passed');
