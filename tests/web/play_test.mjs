// The browser page played in Debian's Chromium (headless, driven by playwright-core), at a phone viewport
// (390x844, touch, device scale 3) and a desktop one: Episode 1 to its end with a wrong answer first at each
// prompt, a hint after Help, a sandbox ad closed by tapping Close, offline (the browser's network emulation and
// the server stopped) hiding the ad object and still playing from the service worker's cache, Episodes 2 and 3 by
// their right answers, and the demo screen's dialogs; then what the launch card says for a bad ?seed= and a bad
// manifest of clip durations. Clips run 16 times faster (?rate=16). A screenshot of each
// step is kept in ARTIFACTS and checked not to be blank; any console error or page error fails the run.
// Usage: node tests/web/play_test.mjs PAGE_DIR ARTIFACTS_DIR     (PAGE_DIR: build/web from tools/web.sh)
import { mkdirSync, rmSync, existsSync } from 'node:fs';
import path from 'node:path';
import { WAIT, freePort, launchChromium, startServer, waitInPage, waitUntil } from './sessions.mjs';

const [pageDir, artifacts] = process.argv.slice(2);
if (!pageDir || !artifacts || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node play_test.mjs PAGE_DIR ARTIFACTS_DIR   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}
rmSync(artifacts, { recursive: true, force: true });
mkdirSync(artifacts, { recursive: true });

const failures = [];
function check(condition, message) {
    if (!condition) {
        failures.push(message);
        console.log('FAIL ' + message);
    }
}

/// Spread of the screenshot's pixels, measured in a blank page: a blank (one-colour) shot has none.
async function pixelSpread(browser, png) {
    const page = await browser.newPage();
    try {
        return await page.evaluate(async (data) => {
            const img = new Image();
            img.src = 'data:image/png;base64,' + data;
            await img.decode();
            const canvas = document.createElement('canvas');
            canvas.width = 160;
            canvas.height = Math.max(1, Math.round(160 * img.height / img.width));
            const g = canvas.getContext('2d');
            g.drawImage(img, 0, 0, canvas.width, canvas.height);
            const px = g.getImageData(0, 0, canvas.width, canvas.height).data;
            const colours = new Set();
            for (let i = 0; i < px.length; i += 4)
                colours.add((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | px[i + 2] >> 3);
            return colours.size;
        }, png.toString('base64'));
    } finally {
        await page.close();
    }
}

async function run(browser, name, contextOptions, origin) {
    console.log(`== ${name}`);
    const context = await browser.newContext(contextOptions);
    context.setDefaultTimeout(WAIT.step);
    const page = await context.newPage();
    const touch = Boolean(contextOptions.hasTouch);
    const errors = [];
    page.on('console', (m) => {
        if (m.type() === 'error')
            errors.push(m.text());
        if (m.type() === 'warning' || m.type() === 'error')
            console.log(`  console.${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => errors.push('page error: ' + e.message));
    let shot = 0;
    let adsClosed = 0;

    async function screenshot(step) {
        shot += 1;
        const file = path.join(artifacts, `${name}-${String(shot).padStart(2, '0')}-${step}.png`);
        const png = await page.screenshot({ path: file });
        const spread = await pixelSpread(browser, png);
        check(spread > 8, `${name}: the screenshot of "${step}" is blank (${spread} colours)`);
        console.log(`  ${path.basename(file)}: ${spread} colours`);
    }
    async function tapOrClick(locator, timeout) {
        if (touch)
            await locator.tap({ timeout });
        else
            await locator.click({ timeout });
    }
    /// Waits until `ready()` holds; an interstitial that comes up meanwhile (at a scene change) is closed.
    const until = (ready, what) => waitUntil(`${name}: ${what}`, ready, { meanwhile: closeAdIfShown });
    const shown = (locator) => until(() => locator.isVisible(), `${locator} shown`);
    const seen = (objectPath) =>
        until(() => page.evaluate((p) => window.tapes.seen.has(p), objectPath), `object ${objectPath}`);
    /// Presses a control once it is shown; an interstitial that comes up first (at a scene change) is closed.
    const press = (locator) => until(async () => {
        if (!(await locator.isVisible()))
            return false;
        await tapOrClick(locator, 2000);
        return true;
    }, `${locator} shown and tapped`);
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    const object = (objectPath) => page.locator(`[data-path="${objectPath}"]`);
    async function closeAdIfShown() {
        if (await page.locator('#adscreen').isVisible()) {
            await tapOrClick(page.locator('#adclose'), WAIT.step);
            await waitUntil(`${name}: the ad screen to close`, () => page.locator('#adscreen').isHidden());
            adsClosed += 1;
        }
    }
    async function answer(text, field = page.locator('form.field input').first()) {
        await shown(field);
        await press(field);
        await field.fill('');
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
    }
    const scene = (sceneName) =>
        until(() => page.evaluate((s) => window.tapes.snapshot && window.tapes.snapshot.scene === s, sceneName),
              `scene ${sceneName}`);

    // The launch card, then the launch scene.
    await page.goto(`${origin}/?rate=16`);
    await shown(button('Tap to start'));
    await screenshot('launch-card');
    await press(button('Tap to start'));
    await scene('launch');
    await screenshot('launch-scene');
    await press(button('Play'));
    await scene('menu');
    await screenshot('menu');
    check(await object('Menu/adsObject').isVisible(), `${name}: the menu shows its ad object online`);

    // Episode 1: a hint after Help (a rewarded ad first, closed by tapping Close), a wrong answer first at each
    // prompt. While its first clip plays, the captions show one sentence after the other.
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
    await shown(page.locator('form.field input').first());
    const sentences = await page.evaluate(async () => {
        const cues = (await (await fetch('media/captions.json')).json()).clips['ep1/scene1.mp4'] || [];
        return { cues: cues.map((c) => c.text), seen: window.captionsSeen };
    });
    check(sentences.seen.length >= 2 && sentences.seen.every((t) => sentences.cues.includes(t)),
          `${name}: the captions of the first clip are not its sentences one by one: ${JSON.stringify(sentences)}`);
    console.log(`  captions of the first clip: ${sentences.seen.length} sentences of ${sentences.cues.length} seen`);
    await screenshot('episode1-prompt');
    await press(button('Hint'));
    await waitInPage(page, `${name}: a rewarded ad or the hint after Hint`,
                     () => !document.getElementById('adscreen').hidden || window.tapes.seen.has('Episode/Hints/helpAds1'));
    if (await page.locator('#adscreen').isVisible()) {
        await screenshot('rewarded-ad');
        const before = await page.evaluate(() => window.tapes.snapshot.time);
        await page.waitForTimeout(300);
        check(await page.evaluate((t) => window.tapes.snapshot.time === t, before),
              `${name}: the game clock stands still while the ad is up`);
        await closeAdIfShown();
    }
    await seen('Episode/Hints/helpAds1');
    if (await object('Episode/Hints/helpAds1').isVisible())
        await screenshot('hint');
    await answer('maybe');
    await page.waitForTimeout(200);
    check(await page.locator('form.field input').first().isVisible(), `${name}: a wrong first answer keeps the prompt`);
    await answer('yes');
    await press(button('Left door'));
    await seen('Episode/Clips/Tape1Scene2Failed2');
    await screenshot('episode1-wrong-door');
    await press(button('Right door'));
    await answer('pears');
    await seen('Episode/Clips/Tape1Scene3Falied1');
    await screenshot('episode1-wrong-word');
    await answer('apple');
    await seen('Episode/Clips/Tape1End');
    await screenshot('episode1-end');
    await scene('menu');
    await closeAdIfShown();
    await screenshot('menu-after-episode1');

    // Offline: once every clip is cached, the network goes and the server stops; Episode 2 plays from the cache
    // and hides its ad object, and so does the menu it returns to.
    await waitInPage(page, `${name}: every clip cached`, () => window.tapes.offlineReady, null, { timeout: WAIT.load });
    await context.setOffline(true);
    await servers.stop();
    await press(button('Tape 2: The Butcher'));
    await scene('episode2');
    await press(button('In the freezer'));
    check(!(await object('Episode/Hud/adsOject').count()), `${name}: offline, the episode hides its ad object`);
    await screenshot('episode2-offline');
    await answer('MEAT');
    await seen('Episode/Clips/Tape2End');
    await screenshot('episode2-end-offline');
    await scene('menu');
    check(!(await object('Menu/adsObject').count()), `${name}: offline, the menu hides its ad object`);
    await screenshot('menu-offline');
    await servers.start();
    await context.setOffline(false);

    // Episode 3 by its right answers.
    await press(button('Tape 3: Room 13'));
    await scene('episode3');
    await press(button('Stay silent'));
    await press(button('Burn the tape'));
    await seen('Episode/Clips/Tape3End');
    await screenshot('episode3-end');
    await scene('menu');
    await closeAdIfShown();
    check(await object('Menu/adsObject').isVisible(), `${name}: online again, the menu shows its ad object`);
    await screenshot('menu-after-episode3');
    check(adsClosed > 0, `${name}: at least one sandbox ad was closed by tapping Close`);
    const mismatches = await page.evaluate(() => window.tapes.durationMismatches);
    check(mismatches.length === 0, `${name}: clip durations differ from the manifest: ${JSON.stringify(mismatches)}`);

    // The demo screen's dialogs.
    await page.goto(`${origin}/?rate=16&scene=demo`);
    await press(button('Tap to start'));
    await scene('demo');
    await press(button('Show Message'));
    const dialogs = () => page.locator('[data-path="ModalManager/GenericModal"]').count();
    await until(async () => (await dialogs()) > 0, 'the message dialog');
    await screenshot('demo-message');
    await press(button('OK'));
    await until(async () => (await dialogs()) === 0, 'the message dialog to close');
    await press(button('Change Color'));
    await press(button('YES'));
    await until(async () => (await dialogs()) === 0, 'the question dialog to close');
    await screenshot('demo-recoloured');

    check(errors.length === 0, `${name}: console errors: ${JSON.stringify(errors)}`);
    console.log(`  ${shot} screenshots, ${adsClosed} ads closed`);
    await context.close();
}

/// What the launch card says when the game cannot start: a seed the command line would refuse, and a manifest
/// of clip durations with an entry past the longest clip a game may have (it would throw game time ahead).
async function startUpRefusals(browser, origin) {
    console.log('== start-up refusals');
    // No service worker: the manifest is then fetched from the network, where the test rewrites it.
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
    context.setDefaultTimeout(WAIT.step);
    const page = await context.newPage();
    async function launchError(url) {
        await page.goto(url);
        await page.getByRole('button', { name: 'Tap to start', exact: true }).click({ timeout: WAIT.step });
        const box = page.locator('#launcherror');
        await waitUntil(`start-up refusals: the launch card's error for ${url}`, () => box.isVisible());
        return (await box.textContent()) || '';
    }
    const seed = await launchError(`${origin}/?seed=9999999999`);
    check(seed.includes('?seed= needs a whole number from 0 to 4294967295, got "9999999999"'),
          `start-up refusals: ?seed=9999999999 says "${seed}"`);
    await page.route('**/media/durations.json', async (route) => {
        const response = await route.fetch();
        const manifest = await response.json();
        manifest.clips['menu/title.mp4'] = 1e300;
        await route.fulfill({ response, body: JSON.stringify(manifest) });
    });
    const durations = await launchError(`${origin}/`);
    check(durations.includes('media/durations.json: /clips/menu~1title.mp4: the clip "menu/title.mp4" has no duration ' +
                             'a clip may have: expected seconds above 0 and at most 3600, not 1e+300'),
          `start-up refusals: a duration of 1e300 says "${durations}"`);
    await context.close();
}

const port = await freePort();
const origin = `http://127.0.0.1:${port}`;
const servers = {
    current: null,
    async start() { this.current = await startServer(pageDir, port); },
    async stop() { if (this.current) await this.current.stop(); this.current = null; },
};
await servers.start();
const browser = await launchChromium();
try {
    await run(browser, 'phone', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                                  hasTouch: true }, origin);
    await run(browser, 'desktop', { viewport: { width: 1280, height: 800 } }, origin);
    await startUpRefusals(browser, origin);
} catch (error) {
    failures.push(String(error && error.stack || error));
    console.log('FAIL ' + error);
} finally {
    await browser.close();
    await servers.stop();
}
if (failures.length) {
    console.log(`play_test: ${failures.length} failure(s); screenshots in ${artifacts}`);
    process.exit(1);
}
console.log(`play_test: passed; screenshots in ${artifacts}`);
