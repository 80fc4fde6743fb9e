// The browser page's budgets, measured in Debian's headless Chromium against build/web (tools/web.sh
// --build-only) and printed one per line with their limits:
//   size        the page's wasm + JS, gzipped (at most 512 KB)
//   launch      navigation to the launch card ready to tap ("Tap to start"), on localhost (at most 1 s)
//   tap         a tap on a right answer to the next clip's first frame presented (requestVideoFrameCallback; at
//               most one frame, 16.7 ms at 60 Hz)
//   memory      JS heap plus wasm memory after three episodes (at most 64 MB)
// A measurement, not a test: it prints the figures and says which are over, and exits 0 either way unless it
// could not measure. Usage: node bench/web_budgets.mjs [PAGE_DIR]   (run from the repository; default build/web)
import { spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const require = createRequire(path.join(repo, 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');
const pageDir = process.argv[2] || path.join(repo, 'build', 'web');
if (!existsSync(path.join(pageDir, 'index.html'))) {
    console.error(`web_budgets: no page in ${pageDir} (tools/web.sh --build-only makes it)`);
    process.exit(2);
}

function report(name, value, unit, limit, better = 'lower') {
    const over = better === 'lower' ? value > limit : value < limit;
    console.log(`${name.padEnd(8)} ${value.toFixed(1).padStart(8)} ${unit.padEnd(3)} (budget ${limit} ${unit})` +
                `${over ? '  OVER BUDGET' : ''}`);
}

// ---- Size -------------------------------------------------------------------------------------------------------
const shipped = ['tapes_page.wasm', 'tapes_page.js', 'tapes.js', 'sw.js'];
let gzipped = 0;
for (const file of shipped)
    gzipped += gzipSync(readFileSync(path.join(pageDir, file)), { level: 9 }).length;
report('size', gzipped / 1024, 'KB', 512);

// ---- In the browser ---------------------------------------------------------------------------------------------
const port = await new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
        const { port: p } = probe.address();
        probe.close(() => resolve(p));
    });
});
const server = spawn(process.execPath, [path.join(repo, 'tests/web/node_modules/http-server/bin/http-server'), pageDir,
                                        '-a', '127.0.0.1', '-p', String(port), '-c-1', '--silent'], { stdio: 'inherit' });
const origin = `http://127.0.0.1:${port}`;
for (let i = 0; i < 100 && !(await fetch(origin + '/index.html').then((r) => r.ok, () => false)); i++)
    await new Promise((resolve) => setTimeout(resolve, 100));

const browser = await chromium.launch({ executablePath: process.env.TAPES_CHROMIUM || '/usr/bin/chromium',
                                        args: ['--enable-precise-memory-info'] });
try {
    // Launch card: the median of five cold loads (a fresh context each: no cache, no service worker).
    const launches = [];
    for (let i = 0; i < 5; i++) {
        const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true,
                                                   hasTouch: true, deviceScaleFactor: 3 });
        const page = await context.newPage();
        await page.goto(origin + '/');
        await page.waitForFunction(() => performance.getEntriesByName('tapes-launch-card').length > 0);
        launches.push(await page.evaluate(() => performance.getEntriesByName('tapes-launch-card')[0].startTime));
        await context.close();
    }
    launches.sort((a, b) => a - b);
    report('launch', launches[2], 'ms', 1000);

    // Tap to next frame, then memory after three episodes, in one run at ?rate=16.
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(origin + '/?rate=16');
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    async function closeAd() {
        if (await page.locator('#adscreen').isVisible()) {
            await page.locator('#adclose').click();
            await page.locator('#adscreen').waitFor({ state: 'hidden' });
        }
    }
    async function press(locator) {
        for (;;) {
            await closeAd();
            try {
                await locator.waitFor({ state: 'visible', timeout: 250 });
                await locator.click({ timeout: 1000 });
                return;
            } catch (error) {
                // an ad came first, or the control is not up yet
            }
        }
    }
    async function answer(text) {
        const field = page.locator('form.field input').first();
        await press(field);
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
    }
    async function menu() {
        while (!(await page.evaluate(() => window.tapes.snapshot && window.tapes.snapshot.scene === 'menu'))) {
            await closeAd();
            await page.waitForTimeout(50);
        }
    }
    await press(button('Tap to start'));
    await press(button('Play'));
    await menu();

    await press(button('Tape 1: The House'));
    await answer('yes');
    const door = button('Right door');
    await door.waitFor({ timeout: 30000 });
    await closeAd();
    // The tap's time, and the first frame the next clip's element presents after it.
    await page.evaluate(() => {
        const next = [...document.querySelectorAll('video')].find((v) => v.src.endsWith('/ep1/scene3.mp4'));
        window.__tapesBench = { next: Boolean(next) };
        document.addEventListener('pointerdown', () => { window.__tapesBench.tap = performance.now(); },
                                  { capture: true, once: true });
        if (next)
            next.requestVideoFrameCallback((now, meta) => {
                window.__tapesBench.frame = meta.expectedDisplayTime || now;
            });
    });
    await door.click();
    await page.waitForFunction(() => window.__tapesBench.frame !== undefined || !window.__tapesBench.next,
                               null, { timeout: 10000 });
    const tap = await page.evaluate(() => window.__tapesBench);
    if (tap.next && tap.tap !== undefined)
        report('tap', tap.frame - tap.tap, 'ms', 16.7);
    else
        console.log('tap      not measured: the next clip was not opened ahead');
    await answer('apple');
    await menu();
    await press(button('Tape 2: The Butcher'));
    await press(button('In the freezer'));
    await answer('MEAT');
    await menu();
    await press(button('Tape 3: Room 13'));
    await press(button('Stay silent'));
    await press(button('Burn the tape'));
    await menu();
    const memory = await page.evaluate(() => performance.memory.usedJSHeapSize + window.tapes.wasmMemoryBytes());
    report('memory', memory / (1024 * 1024), 'MB', 64);
    await context.close();
} finally {
    await browser.close();
    server.kill();
}
