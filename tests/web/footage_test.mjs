// Episode 1 in the browser page with real footage for its clips (the page copy that tests/tools/footage_episode.py
// --page makes: the 1080p60 camera file imported with captions as its first clip, other camera files as the
// others), played in Debian's Chromium at a desktop viewport by its right answers back to the menu: the first
// clip's picture is the footage's 1920x1080, its captions are the subtitle file's, the clips last what the manifest
// says, and no console error comes up. Clips run 16 times faster (?rate=16).
// Usage: node tests/web/footage_test.mjs PAGE_DIR     (PAGE_DIR: WORK_DIR/web of footage_episode.py --page)
import { existsSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { Checks, WAIT, chromiumPath, freePort, startServer } from './support.mjs';
import { player } from './sessions.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node footage_test.mjs PAGE_DIR   (footage_episode.py --page makes it)');
    process.exit(2);
}
const checks = new Checks();

const port = await freePort();
const server = await startServer(pageDir, port);
const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--autoplay-policy=no-user-gesture-required', '--disable-background-networking', '--no-first-run',
           ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
try {
    // A screen of twice the pixels: the picture drawn 720 CSS px high is 1440 of the screen's, so that the page takes
    // the footage's own 1080p rendition (on a screen of 720 it takes the 720p one).
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push('page error: ' + e.message));
    context.setDefaultTimeout(WAIT.step);
    // Every wait bounded (WAIT) and named when it gives up; an ad that comes up is closed.
    const { press, until, answer, scene, button } = player(page, { touch: false });
    const seen = (objectPath) =>
        until(() => page.evaluate((p) => window.tapes.seen.has(p), objectPath), `object ${objectPath}`);

    await page.goto(`http://127.0.0.1:${port}/?rate=16`);
    await press(button('Tap to start'));
    await scene('launch');
    await press(button('Play'));
    await scene('menu');
    await page.evaluate(() => {
        const box = document.getElementById('captions');
        window.captionsSeen = [];
        new MutationObserver(() => {
            const text = box.hidden ? '' : box.textContent;
            if (text && window.captionsSeen[window.captionsSeen.length - 1] !== text)
                window.captionsSeen.push(text);
        }).observe(box, { childList: true, characterData: true, subtree: true, attributes: true });
    });
    await press(button('Tape 1: The House'));
    await scene('episode1');
    // The first clip's picture, as the browser decodes it.
    await until(() => page.evaluate(() => [...document.querySelectorAll('video.clip')]
        .some((v) => v.currentSrc.endsWith('media/ep1/scene1.mp4') && v.videoWidth > 0)), 'the first clip\'s picture');
    const size = await page.evaluate(() => {
        const v = [...document.querySelectorAll('video.clip')].find((e) => e.currentSrc.endsWith('media/ep1/scene1.mp4'));
        return [v.videoWidth, v.videoHeight];
    });
    checks.check(size[0] === 1920 && size[1] === 1080, `the first clip's picture is ${size.join('x')}, not the footage's 1920x1080`);
    await answer('yes');
    const captions = await page.evaluate(() => window.captionsSeen);
    checks.check(JSON.stringify(captions) === JSON.stringify(["Who's there?", 'Only me, and the tape.']),
                 `the first clip's captions are ${JSON.stringify(captions)}, not the subtitle file's`);
    await page.screenshot({ path: path.join(pageDir, '..', 'page-footage.png') });
    await press(button('Right door'));
    await answer('apple');
    await seen('Episode/Clips/Tape1End');
    await scene('menu');
    const mismatches = await page.evaluate(() => window.tapes.durationMismatches);
    checks.check(mismatches.length === 0, `clip durations differ from the manifest: ${JSON.stringify(mismatches)}`);
    checks.check(errors.length === 0, `console errors: ${JSON.stringify(errors)}`);
    await context.close();
} finally {
    await browser.close();
    await server.stop();
}
if (checks.failures.length) {
    console.log(`footage_test: ${checks.failures.length} failure(s)`);
    process.exit(1);
}
console.log('footage_test: Episode 1 plays through its footage in the page');
