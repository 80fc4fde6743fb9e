// A watched page (tools/web.sh --watch) in Debian's Chromium, on a copy of the built page that tools/web_watch.py
// follows, with a copy of the data folder as the writer's:
// - started at Episode 1's door prompt (?scene=episode1&at=buttons), a question saved in the scene file is on the
//   page at that prompt, with no build (the watcher writes the data pack, the page starts a new game on it);
// - a save that breaks the scene file puts its fault, with its line and column, over the game, which plays on as it
//   was; mended, the notice goes and the mended data plays, still at that prompt;
// - the page has no offline copy while it is watched (no service worker).
// Usage: node watch_test.mjs PAGE_DIR TAPES MANIFEST_TOOL   (PAGE_DIR: tools/web.sh --build-only's build/web)
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer, launchChromium, WAIT, waitUntil, waitInPage } from './sessions.mjs';

const [pageDir, tapes, manifestTool] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html')) || !tapes || !manifestTool) {
    console.error('usage: node watch_test.mjs PAGE_DIR TAPES MANIFEST_TOOL');
    process.exit(2);
}
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');

const failures = [];
function check(condition, message) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
    if (!condition)
        failures.push(message);
}

// The watched page: the built one with WATCH on, as tools/web.sh --watch makes it (nothing precompressed).
const work = mkdtempSync(path.join(tmpdir(), 'tapes-watch-page-'));
const page = path.join(work, 'web');
cpSync(pageDir, page, { recursive: true, dereference: true });
const strip = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
        const file = path.join(dir, e.name);
        if (e.isDirectory())
            strip(file);
        else if (/\.(br|gz)$/.test(e.name))
            rmSync(file);
    }
};
strip(page);
const tapesJs = path.join(page, 'tapes.js');
writeFileSync(tapesJs, readFileSync(tapesJs, 'utf8').replace(/^const WATCH = false;$/m, 'const WATCH = true;'));
writeFileSync(path.join(page, 'watch.json'), '{"generation": 0, "faults": []}\n');
const data = path.join(work, 'data');
cpSync(path.join(repo, 'data'), data, { recursive: true });
const scene = path.join(data, 'scenes', 'episode1.json');
const shipped = readFileSync(scene, 'utf8');

const watcher = spawn('python3', [path.join(repo, 'tools', 'web_watch.py'), '--out', page, '--data', data,
                                  '--media', path.join(repo, 'media'), '--tapes', tapes, '--manifest-tool', manifestTool,
                                  '--every', '0.1'], { stdio: ['ignore', 'inherit', 'inherit'] });
const server = await startServer(page);
const browser = await launchChromium();
try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    context.setDefaultTimeout(WAIT.step);
    const tab = await context.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(String(e)));
    await tab.goto(`${server.origin}/?scene=episode1&at=buttons&rate=16`);
    await tab.locator('#start').click({ timeout: WAIT.load });
    const question = tab.locator('#scene .label', { hasText: /door\?$/ });
    await waitUntil('the door prompt', () => question.isVisible(), { timeout: WAIT.load });
    check(await tab.evaluate(() => window.tapes.watching === true), 'the page watches the data');
    check(await tab.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length === 0),
          'no service worker while it is watched');

    // A question saved.
    let saved = performance.now();
    writeFileSync(scene, shipped.replace('"text": "Which door?"', '"text": "Which door now?"'));
    const asked = tab.locator('#scene .label', { hasText: 'Which door now?' });
    await waitUntil('the saved question on the page', () => asked.isVisible(), { timeout: 10000, every: 50 });
    console.log(`  the saved question on the page ${((performance.now() - saved) / 1000).toFixed(2)} s after the save`);
    check(await tab.evaluate(() => window.tapes.reloads) === 1, 'one reload');
    check(await tab.getByRole('button', { name: 'Right door', exact: true }).isVisible(),
          'at the prompt it was at (its answers shown)');

    // A save that breaks the file: its fault over the game, which plays on.
    writeFileSync(scene, shipped.replace('"text": "Which door?"', '"text": "Which door now?",,'));
    const notice = tab.locator('#watchnotice');
    await waitUntil('the notice of the fault', () => notice.isVisible(), { timeout: 10000, every: 50 });
    const text = await notice.textContent();
    check(/(^|[^/])data\/scenes\/episode1\.json: line \d+, column \d+/.test(text),
          `the notice names the file (as the writer's data/ names it) and place: ${text}`);
    check(await asked.isVisible(), 'the game plays on as it was under the notice');
    await tab.getByRole('button', { name: 'Left door', exact: true }).click();
    await waitInPage(tab, 'the wrong answer to play under the notice',
                     () => window.tapes.snapshot.objects.some((o) => o.clip && o.clip.playing));

    // Mended: the notice goes.
    saved = performance.now();
    writeFileSync(scene, shipped.replace('"text": "Which door?"', '"text": "Which door, then?"'));
    await waitUntil('the notice to go', () => notice.isHidden(), { timeout: 10000, every: 50 });
    console.log(`  mended: on the page ${((performance.now() - saved) / 1000).toFixed(2)} s after the save`);
    check(await tab.evaluate(() => window.tapes.reloads) === 2, 'a second reload');
    check(errors.length === 0, `no errors on the page: ${JSON.stringify(errors)}`);
    await context.close();
} finally {
    await browser.close();
    await server.stop();
    watcher.kill();
    rmSync(work, { recursive: true, force: true });
}
if (failures.length) {
    console.log(`watch_test: ${failures.length} failed`);
    process.exit(1);
}
console.log('watch_test: passed');
