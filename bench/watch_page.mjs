// The page's half of bench/watch_time.py: the watched page (PAGE_DIR, followed by tools/web_watch.py) in Chromium at
// 1280x720, started at the prompt of well.tape's stage "light"; for each case read from stdin ([{name, saves: [TEXT,
// ...], box: {x, y, w, h} as shares of the view}]) each text is saved to TAPE_FILE and the page's screenshots of the
// box are taken until one differs from the one before the save; then RESTORE is saved when the last text was not it
// (read from stdin with each case). Prints {NAME: [SECONDS, ...]} as its last line.
// Usage: node bench/watch_page.mjs PAGE_DIR TAPE_FILE < cases.json
import { readFileSync, writeFileSync } from 'node:fs';
import { startServer, launchChromium, WAIT, waitUntil } from '../tests/web/sessions.mjs';

const [pageDir, tapeFile] = process.argv.slice(2);
const cases = JSON.parse(readFileSync(0, 'utf8'));
const server = await startServer(pageDir);
const browser = await launchChromium();
const results = {};
try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(`${server.origin}/?scene=well&at=light&rate=16`);
    await page.locator('#start').click({ timeout: WAIT.load });
    await waitUntil('the prompt of "light"', () => page.getByRole('button', { name: 'Into the dark' }).isVisible(),
                    { timeout: WAIT.load });
    await page.waitForTimeout(1500);
    for (const c of cases) {
        const clip = { x: c.box.x * 1280, y: c.box.y * 720, width: c.box.w * 1280, height: c.box.h * 720 };
        results[c.name] = [];
        for (const text of c.saves) {
            const before = await page.screenshot({ clip });
            const reloads = await page.evaluate(() => window.tapes.reloads || 0);
            const saved = performance.now();
            writeFileSync(tapeFile, text);
            let changedAt = null;
            await waitUntil(`${c.name}: the change on the page`, async () => {
                const now = await page.screenshot({ clip });
                if (!now.equals(before)) {
                    changedAt = performance.now();
                    return true;
                }
                return false;
            }, { timeout: 30000, every: 20 });
            results[c.name].push((changedAt - saved) / 1000);
            await waitUntil(`${c.name}: the reload`, () => page.evaluate((n) => (window.tapes.reloads || 0) > n, reloads),
                            { timeout: 30000 });
            await page.waitForTimeout(1500);
        }
        if (c.saves.length && c.saves[c.saves.length - 1] !== c.restore) {
            // An odd number of saves: the tape as it was for the next case.
            const reloads = await page.evaluate(() => window.tapes.reloads || 0);
            writeFileSync(tapeFile, c.restore);
            await waitUntil(`${c.name}: the reload of the tape as it was`,
                            () => page.evaluate((n) => (window.tapes.reloads || 0) > n, reloads), { timeout: 30000 });
            await page.waitForTimeout(1500);
        }
        console.error(`page ${c.name}: ${results[c.name].map((t) => t.toFixed(2)).join(' ')}`);
    }
    await context.close();
} finally {
    await browser.close();
    await server.stop();
}
console.log(JSON.stringify(results));
