// A phone's habits, in Debian's Chromium at the phone viewport (390x844, touch):
// - the lock: while Episode 1's first clip plays with its sound, the page is hidden and the system suspends its
//   audio context (as a phone's lock does); back in view the sound resumes where the picture is, and the page's
//   sounding state says what sounds at each step. A browser that will not resume the context without a tap: the
//   picture goes on, nothing counts as sounding, and the next tap anywhere brings the sound back;
// - the back gesture: inside an episode it does what the Menu button does (the menu), from the menu it leaves the
//   page; after the Menu button itself, too, it leaves from the menu;
// - typed answers go to the game as typed: "Yes " (a trailing space) does nothing at Episode 1's first prompt and
//   stays in the field as it is; "YES" moves on.
// Usage: node tests/web/habits_test.mjs PAGE_DIR
import { existsSync } from 'node:fs';
import path from 'node:path';
import { PHONE, WAIT, hideable, launchChromium, player, setHidden, startServer, toMenu, waitUntil } from './sessions.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node habits_test.mjs PAGE_DIR   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}

const failures = [];
function check(condition, message) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
    if (!condition)
        failures.push(message);
}

/// Before the page's scripts: its audio contexts are kept where the test can suspend them as the system does, and
/// while window.__insist is set their resume() is refused until a tap comes (a browser that wants a gesture).
function audioHandles() {
    window.__audioContexts = [];
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
        constructor(...args) {
            super(...args);
            window.__audioContexts.push(this);
        }
    };
    const resume = Original.prototype.resume;
    Original.prototype.resume = function () {
        if (window.__insist)
            return Promise.reject(new DOMException('the browser wants a tap first', 'NotAllowedError'));
        return resume.call(this);
    };
    // Registered before the page's own listeners: a tap is what the insisting browser waits for.
    addEventListener('click', () => { window.__insist = false; }, true);
}

async function session(browser, errors, query) {
    const context = await browser.newContext(PHONE);
    context.setDefaultTimeout(WAIT.step);
    await context.addInitScript(hideable);
    await context.addInitScript(audioHandles);
    const page = await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push('page error: ' + e.message));
    await page.goto('about:blank');
    await page.goto(`${server.origin}/${query}`);
    return { context, page, p: player(page) };
}

// ---- The lock --------------------------------------------------------------------------------------------------

/// What sounds and what the page says sounds: the context's state, the page's sounding list, the clip's element.
const hearing = (page) => page.evaluate(() => {
    const v = [...document.querySelectorAll('video')].find((e) => e.dataset.clip === 'ep1/scene1.mp4');
    return { state: window.__audioContexts[0]?.state, sounding: window.tapes.sounding, paused: v ? v.paused : null,
             time: v ? v.currentTime : null };
});

async function lock(browser) {
    const errors = [];
    const { context, page, p } = await session(browser, errors, '');
    await toMenu(p);
    await p.press(p.button('Tape 1: The House'));
    await p.scene('episode1');
    await p.until(() => page.evaluate(() => window.tapes.sounding.includes('ep1/scene1.mp4')), 'the first clip sounding');

    // Locked: hidden, and the system suspends the sound.
    await setHidden(page, true);
    await page.evaluate(() => window.__audioContexts[0].suspend());
    const locked = await waitUntil('the page to stop the clip under the lock', async () => {
        const h = await hearing(page);
        return h.paused && h.state === 'suspended' ? h : null;
    }, { timeout: WAIT.frame }).catch(() => hearing(page));
    check(locked.paused && locked.state === 'suspended' && locked.sounding.length === 0,
          `locked: the clip stops and nothing counts as sounding: ${JSON.stringify(locked)}`);

    // Unlocked: the sound resumes with the picture.
    await setHidden(page, false);
    const back = await waitUntil('the sound again after the lock', async () => {
        const h = await hearing(page);
        return h.state === 'running' && h.sounding.includes('ep1/scene1.mp4') && !h.paused ? h : null;
    }, { timeout: WAIT.frame }).catch(() => hearing(page));
    check(back.state === 'running' && JSON.stringify(back.sounding) === '["ep1/scene1.mp4"]' && !back.paused,
          `unlocked: the sound resumes with the picture: ${JSON.stringify(back)}`);

    // Locked again, and this time the browser wants a tap before the sound may resume.
    await setHidden(page, true);
    await page.evaluate(() => {
        window.__insist = true;
        return window.__audioContexts[0].suspend();
    });
    await setHidden(page, false);
    const moving = await waitUntil('the picture to move on after the lock', async () => {
        const a = await hearing(page);
        await page.waitForTimeout(300);
        const b = await hearing(page);
        return !b.paused && b.time > a.time ? b : null;
    }, { timeout: WAIT.frame }).catch(() => hearing(page));
    check(!moving.paused && moving.state === 'suspended' && moving.sounding.length === 0,
          `unlocked, the sound refused until a tap: the picture goes on and nothing counts as sounding: ` +
          JSON.stringify(moving));
    const box = await page.locator('video[data-clip="ep1/scene1.mp4"]').boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    const tapped = await waitUntil('the sound after a tap', async () => {
        const h = await hearing(page);
        return h.state === 'running' && h.sounding.includes('ep1/scene1.mp4') ? h : null;
    }, { timeout: WAIT.frame }).catch(() => hearing(page));
    check(tapped.state === 'running' && JSON.stringify(tapped.sounding) === '["ep1/scene1.mp4"]',
          `a tap on the picture brings the sound back: ${JSON.stringify(tapped)}`);
    check(errors.length === 0, `lock: no console error: ${JSON.stringify(errors)}`);
    await context.close();
}

// ---- The back gesture ------------------------------------------------------------------------------------------

async function backGesture(browser) {
    const errors = [];
    const { context, page, p } = await session(browser, errors, '?rate=16');
    await toMenu(p);
    const scene = () => page.evaluate(() => window.tapes.snapshot && window.tapes.snapshot.scene);

    await p.press(p.button('Tape 1: The House'));
    await p.scene('episode1');
    await p.until(() => page.evaluate(() => history.state && history.state.tapes === 'back'), 'the episode\'s entry');
    await page.evaluate(() => history.back());
    const after = await waitUntil('the menu after the back gesture in Episode 1', async () =>
        ((await scene()) === 'menu' ? 'menu' : null), { meanwhile: p.closeAd }).catch(() => scene());
    check(after === 'menu' && page.url().startsWith(server.origin),
          `the back gesture in an episode opens the menu, as its Menu button does: at ${after}, ${page.url()}`);

    // The Menu button itself: the page's entry goes with the episode.
    await p.press(p.button('Tape 2: The Butcher'));
    await p.scene('episode2');
    await p.press(p.button('Menu'));
    await p.scene('menu');
    await p.until(() => page.evaluate(() => !(history.state && history.state.tapes)), 'the episode\'s entry to go');
    await page.evaluate(() => history.back());
    const left = await waitUntil('the page left by the back gesture at the menu',
                                 () => (page.url() === 'about:blank' ? page.url() : null)).catch(() => page.url());
    check(left === 'about:blank', `the back gesture at the menu leaves the game: at ${left}`);
    check(errors.length === 0, `back gesture: no console error: ${JSON.stringify(errors)}`);
    await context.close();
}

// ---- Typed answers ---------------------------------------------------------------------------------------------

async function typedAsTyped(browser) {
    const errors = [];
    const { context, page, p } = await session(browser, errors, '?rate=16');
    await toMenu(p);
    await p.press(p.button('Tape 1: The House'));
    await p.scene('episode1');
    await p.answer('Yes ');
    await page.waitForTimeout(300); // a few frames: time for the prompt to go, if it were going
    const kept = await page.evaluate(() => ({
        value: document.querySelector('form.field input')?.value,
        prompt: window.tapes.snapshot.objects.some((o) => o.path === 'Episode/Prompts/inputText'),
    }));
    check(kept.value === 'Yes ' && kept.prompt,
          `"Yes " with a trailing space does nothing and stays in the field as typed: ${JSON.stringify(kept)}`);
    await p.answer('YES');
    await p.playing('ep1/scene2.mp4');
    check(true, '"YES" moves on (the game lower-cases what it is given)');
    check(errors.length === 0, `typed answers: no console error: ${JSON.stringify(errors)}`);
    await context.close();
}

const server = await startServer(pageDir);
const browser = await launchChromium();
const started = Date.now();
try {
    await lock(browser);
    await backGesture(browser);
    await typedAsTyped(browser);
} catch (error) {
    failures.push(String(error && error.stack || error));
    console.log('FAIL ' + (error && error.stack || error));
} finally {
    await browser.close();
    await server.stop();
}
console.log(`habits_test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
    console.log(`habits_test: ${failures.length} failure(s)`);
    process.exit(1);
}
console.log('habits_test: passed');
