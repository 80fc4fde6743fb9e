// The page on a phone's network, cold (network_session.mjs: one shared 1.6 Mbit/s link, 150 ms before each
// response, CPU x4, no cache and no service worker yet): the launch card within 3 s, Episode 1's first frame
// within 2 s of the tap that opens it, no stall anywhere in Episode 1 after its first clip starts, and no
// console error. Then the service worker on a copy of the page: every clip precached while one file is missing
// and that one fetched again later; one cache named after the build; a host that answers 503 to everything still starts the page from the cache; a new build (another BUILD in
// sw.js, a changed poster) replaces the cache and the old media with it. Usage: node network_test.mjs PAGE_DIR
import { cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { shapedEpisode1 } from './network_session.mjs';
import { WAIT, freePort, startServer, launchChromium, PHONE, waitInPage, waitUntil } from './sessions.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node network_test.mjs PAGE_DIR   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}
const failures = [];
function check(condition, message) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
    if (!condition)
        failures.push(message);
}

const server = await startServer(pageDir);
const browser = await launchChromium();
const started = Date.now();
try {
    const s = await shapedEpisode1(browser, server.origin);
    check(s.launchCard <= 3000, `the launch card within 3 s: ${s.launchCard.toFixed(0)} ms`);
    check(s.firstFrame <= 2000, `Episode 1's first frame within 2 s of the tap: ${s.firstFrame.toFixed(0)} ms`);
    check(s.stalls.length === 0, `no stall in Episode 1 after its first clip starts: ${JSON.stringify(s.stalls)}`);
    check(s.errors.length === 0, `no console error: ${JSON.stringify(s.errors)}`);
    const shell = s.log.filter((line) => / \/(index\.html|tapes_page\.wasm|tapes_page\.js|tapes\.js)? /.test(line + ' '));
    const wasm = s.log.filter((line) => /^200 \/tapes_page\.wasm /.test(line));
    check(wasm.length === 1, `the wasm moved once (${wasm.length}): ${JSON.stringify(shell)}`);
    console.log(`  ${(s.bytesBeforeFirstFrame / 1024).toFixed(0)} KB before the first frame, ` +
                `${(s.bytesSession / 1024).toFixed(0)} KB over the session, ${s.requests} responses, ` +
                `${(s.sessionMs / 1000).toFixed(1)} s`);
    await offlineCopy();
} catch (error) {
    failures.push(String(error && error.stack || error));
    console.log('FAIL ' + (error && error.stack || error));
} finally {
    await browser.close();
    await server.stop();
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
        const clips = Object.keys(JSON.parse(readFileSync(path.join(copy, 'media', 'durations.json'), 'utf8')).clips);
        const wanted = clips.flatMap((c) => ['.mp4', '.m4a', '.jpg'].map((e) => 'media/' + c.replace(/\.mp4$/, e)))
            .filter((f) => f !== 'media/ep3/end.m4a');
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

        // A new build: its worker's cache replaces the old one, with the changed poster.
        const sw = path.join(copy, 'sw.js');
        writeFileSync(sw, readFileSync(sw, 'utf8').replace(/^const BUILD = '[^']+';/m, "const BUILD = 'next';"));
        rmSync(sw + '.br', { force: true });
        rmSync(sw + '.gz', { force: true });
        const poster = path.join(copy, 'media', 'ep1', 'scene1.jpg');
        const newPoster = readFileSync(path.join(copy, 'media', 'ep2', 'scene1.jpg'));
        writeFileSync(poster, newPoster);
        host = await startServer(copy, port);
        await page.reload();
        await waitUntil('the new build\'s cache alone', async () =>
            JSON.stringify(await page.evaluate(() => caches.keys())) === '["tapes-next"]', { timeout: WAIT.load })
            .catch((error) => console.log(`  ${error.message}`));
        await waitInPage(page, 'the new build\'s clips cached', () => window.tapes.offlineReady, null, { timeout: WAIT.load })
            .catch((error) => console.log(`  ${error.message}`));
        const after = await page.evaluate(async () => ({
            keys: await caches.keys(),
            poster: (await (await caches.open('tapes-next')).match('media/ep1/scene1.jpg'))?.headers.get('Content-Length'),
        }));
        check(JSON.stringify(after.keys) === '["tapes-next"]', `a new build replaces the old cache: ${after.keys}`);
        check(Number(after.poster) === newPoster.length,
              `the new build's media are cached, not the old: poster of ${after.poster} bytes, new ${newPoster.length}`);
        check(errors.length === 0, `offline copy: no page error: ${JSON.stringify(errors)}`);
        await host.stop();
    } finally {
        await context.close();
        rmSync(copy, { recursive: true, force: true });
    }
}
console.log(`network_test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
    console.log(`network_test: ${failures.length} failure(s)`);
    process.exit(1);
}
console.log('network_test: passed');
