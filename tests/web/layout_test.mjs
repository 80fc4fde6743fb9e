// The page laid out for the screen it is on, and what it owes the player there, in Debian's Chromium at an upright
// phone (390x844, touch), the same phone sideways (844x390) and a desktop screen (1280x720). On every screen (the
// launch card, the launch scene, the menu, both kinds of full-screen ad, an episode's clip, each kind of prompt, a
// hint, the demo and its dialogs): every shown control inside the viewport, no two overlapping, at least 48x48 px on
// the phone; text at least 14 px (captions 16 on the phone), inside its box, no word alone on a label's last line;
// axe-core finds nothing. And the faults mended: what lies behind a dialog or an ad takes no input and the overlay
// takes the focus and gives it back; the ad's Close is away from Hint and takes no tap for its first half second;
// CC only where captions can show; no hover style after a tap; a prompt's field takes the focus, keeps a wrong word
// and stays above an on-screen keyboard; rotation lays out again without a reload; a start-up failure names what
// failed and offers a retry. Then Episode 1 with the keyboard alone, the focus always seen; the
// Content-Security-Policy in force; the page installable. Screenshots of each screen in ARTIFACTS.
// Usage: node tests/web/layout_test.mjs PAGE_DIR ARTIFACTS_DIR     (PAGE_DIR: build/web from tools/web.sh)
import { mkdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { Checks, WAIT, axeViolations, checkScreen, chromiumPath, freePort, measureScreen, startServer, waitInPage,
         waitUntil } from './support.mjs';

const [pageDir, artifacts] = process.argv.slice(2);
if (!pageDir || !artifacts || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node layout_test.mjs PAGE_DIR ARTIFACTS_DIR   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}
rmSync(artifacts, { recursive: true, force: true });
mkdirSync(artifacts, { recursive: true });

const checks = new Checks();
const check = (c, m) => checks.check(c, m);

/// Phones from the smallest common one to the largest, upright and sideways.
const PHONE_SIZES = [[360, 640], [375, 667], [412, 915], [430, 932], [640, 360], [667, 375], [915, 412], [932, 430]];

const VIEWS = [
    { name: 'tall', phone: true, options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
    { name: 'wide', phone: true, options: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
    { name: 'desktop', phone: false, options: { viewport: { width: 1280, height: 720 } } },
];

/// Before any of the page's scripts: Content-Security-Policy violations are gathered, and the visual viewport's
/// height can be cut by `window.tapesKeyboard` px, as an on-screen keyboard cuts it.
function instrument() {
    window.cspViolations = [];
    document.addEventListener('securitypolicyviolation',
                              (e) => window.cspViolations.push(`${e.violatedDirective}: ${e.blockedURI || e.sample}`));
    window.tapesKeyboard = 0;
    // The page's frames stop while `window.tapesHoldWhen()` holds (a screen that the game's clock would take away
    // before it is measured: a hint lasts a quarter of a second at 16 times the speed), until tapesRelease().
    const frame = window.requestAnimationFrame.bind(window);
    const held = [];
    window.tapesHoldWhen = null;
    window.requestAnimationFrame = (callback) => frame((ms) => {
        if (window.tapesHoldWhen && window.tapesHoldWhen())
            held.push(callback);
        else
            callback(ms);
    });
    window.tapesRelease = () => {
        window.tapesHoldWhen = null;
        for (const callback of held.splice(0))
            frame(callback);
    };
    const height = Object.getOwnPropertyDescriptor(VisualViewport.prototype, 'height');
    Object.defineProperty(VisualViewport.prototype, 'height', {
        configurable: true,
        get() { return Math.max(0, height.get.call(this) - window.tapesKeyboard); },
    });
}

async function session(browser, view, origin, query = '') {
    const context = await browser.newContext(view.options);
    context.setDefaultTimeout(WAIT.step);
    await context.addInitScript(instrument);
    const page = await context.newPage();
    const errors = [];
    page.on('console', (m) => {
        if (m.type() === 'error')
            errors.push(m.text());
        if (m.type() === 'warning' || m.type() === 'error')
            console.log(`  console.${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => errors.push('page error: ' + e.message));
    if (query !== null)
        await page.goto(`${origin}/?rate=16${query}`);
    return { context, page, errors };
}

async function run(browser, view, origin) {
    console.log(`== ${view.name}`);
    const { context, page, errors } = await session(browser, view, origin);
    const touch = Boolean(view.options.hasTouch);
    const rules = view.phone ? { minTarget: 48, minText: 14, minCaption: 16 } : { minTarget: 0, minText: 14 };
    let shot = 0;
    const seenScreens = new Set();

    /// One screen: a screenshot, its layout held against the rules, axe-core's audit.
    async function screen(step) {
        seenScreens.add(step);
        shot += 1;
        await page.waitForTimeout(120); // two frames: the layout of what just came up is drawn
        await page.screenshot({ path: path.join(artifacts, `${view.name}-${String(shot).padStart(2, '0')}-${step}.png`) });
        const where = `${view.name} ${step}`;
        const n = checkScreen(checks, where, await measureScreen(page), rules);
        const violations = await axeViolations(page);
        check(violations.length === 0, `${where}: axe-core: ${violations.join('; ')}`);
        console.log(`  ${step}: ${n} controls, ${violations.length} axe violations`);
        if (view.phone)
            await phoneRules(where);
    }
    /// On a phone: where the bar is (it keeps one place on every screen of an episode); sideways, no prompt or
    /// hint over the clip's text band; upright, the clip's lines beside the picture as far as the clip has played.
    const barPlaces = [];
    async function phoneRules(where, barPlace = true) {
        const facts = await page.evaluate(async () => {
            const box = (el) => {
                const r = el.getBoundingClientRect();
                return { x: r.x, y: r.y, w: r.width, h: r.height };
            };
            const snap = window.tapes.snapshot;
            const objects = snap ? snap.objects : [];
            const menu = document.querySelector('[data-path="Episode/Hud/Menu"] button');
            const parts = objects.filter((o) => o.role === 'prompt' || o.role === 'hint')
                .map((o) => ({ path: o.path, el: document.querySelector(`[data-path="${CSS.escape(o.path)}"]`) }))
                .filter((p) => p.el && !p.el.hidden).map((p) => ({ path: p.path, ...box(p.el) }))
                .filter((b) => b.w > 0 && b.h > 0);
            const clips = objects.filter((o) => o.clip);
            const top = clips[clips.length - 1];
            const lines = top ? ((await (await fetch('media/lines.json')).json()).clips || {})[top.clip.src] || [] : [];
            return {
                mode: window.tapes.layout?.mode, picture: window.tapes.layout?.picture, parts,
                menu: menu && menu.checkVisibility() ? box(menu) : null,
                lines: [...document.querySelectorAll('#lines > div')].filter((el) => el.checkVisibility())
                    .map((el) => el.textContent),
                due: top ? lines.filter((l) => l.start <= top.clip.position + 1e-3).map((l) => l.text) : [],
                src: top ? top.clip.src : null,
            };
        });
        if (facts.menu && barPlace)
            barPlaces.push({ where, y: Math.round(facts.menu.y * 10) / 10 });
        if (facts.mode === 'wide' && facts.picture) {
            const s = facts.picture.w / 1280;
            const band = { top: facts.picture.y + 144 * s, bottom: facts.picture.y + 492 * s };
            for (const part of facts.parts)
                check(part.y >= band.bottom - 0.5 || part.y + part.h <= band.top + 0.5,
                      `${where}: ${part.path} (y ${part.y.toFixed(0)} to ${(part.y + part.h).toFixed(0)}) lies over ` +
                      `the clip's text band (y ${band.top.toFixed(0)} to ${band.bottom.toFixed(0)})`);
        }
        if (facts.mode === 'tall' && facts.due.length && facts.menu) {
            // The latest lines the clip shows by now, as many as fit, and never one it does not show yet.
            const tail = facts.due.slice(facts.due.length - facts.lines.length);
            check(facts.lines.length > 0 && JSON.stringify(tail) === JSON.stringify(facts.lines),
                  `${where}: the lines beside the picture are not ${facts.src}'s lines as far as it has played: ` +
                  `${JSON.stringify(facts.lines)}, due ${JSON.stringify(facts.due)}`);
        }
    }
    /// The upright run holds a few screens against the rules at the other common phone sizes too, both ways up.
    async function sweep(step) {
        if (view.name !== 'tall')
            return;
        for (const [width, height] of PHONE_SIZES) {
            await page.setViewportSize({ width, height });
            await page.waitForTimeout(80);
            checkScreen(checks, `${step} at ${width}x${height}`, await measureScreen(page), rules);
            await phoneRules(`${step} at ${width}x${height}`, false);
            if (width === 360 || height === 360)
                await page.screenshot({ path: path.join(artifacts, `${view.name}-${step}-${width}x${height}.png`) });
        }
        await page.setViewportSize(view.options.viewport);
        await page.waitForTimeout(80);
    }
    const tap = (locator, timeout = WAIT.step) => (touch ? locator.tap({ timeout }) : locator.click({ timeout }));
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    const adUp = () => page.locator('#adscreen').isVisible();
    const boxOf = async (locator) => locator.boundingBox();
    const activePath = () => page.evaluate(() => {
        const a = document.activeElement;
        return a ? (a.closest('[data-path]')?.dataset.path || a.id || a.tagName) : '';
    });
    /// Gives the page a few frames to move the focus to the object whose path ends with `end` (the check after it
    /// says where it is).
    const focusSettles = (end) => waitUntil(`${view.name}: the focus on ${end}`,
                                            async () => (await activePath()).endsWith(end), { timeout: WAIT.frame })
        .catch(() => {});

    /// An ad that came up: Close takes no tap at first, what lies behind is inert, the overlay has the focus and
    /// keeps it; Close then closes it. `hint`: the Hint button's box, which Close must not lie on.
    async function adShown(step, hint) {
        check(await page.locator('#adclose').isDisabled(), `${view.name} ${step}: Close takes taps as the ad comes up`);
        await waitUntil(`${view.name} ${step}: the ad's Close to take taps`, () => page.locator('#adclose').isEnabled());
        await waitUntil(`${view.name} ${step}: the ad's Close to take the focus`,
                        async () => (await activePath()) === 'adclose', { timeout: WAIT.frame }).catch(() => {});
        check((await activePath()) === 'adclose', `${view.name} ${step}: the ad's Close does not have the focus`);
        check(await page.evaluate(() => document.getElementById('scene').inert),
              `${view.name} ${step}: the game behind the ad is not inert`);
        for (let i = 0; i < 3; i++)
            await page.keyboard.press('Tab');
        check(await page.evaluate(() => document.getElementById('adscreen').contains(document.activeElement)),
              `${view.name} ${step}: Tab leaves the ad for what is behind it`);
        if (hint) {
            const close = await boxOf(page.locator('#adclose'));
            const apart = close.x >= hint.x + hint.width || hint.x >= close.x + close.width ||
                close.y >= hint.y + hint.height || hint.y >= close.y + close.height;
            check(apart, `${view.name} ${step}: the ad's Close lies on Hint`);
        }
        if (!seenScreens.has(step))
            await screen(step);
        await tap(page.locator('#adclose'));
        await waitUntil(`${view.name} ${step}: the ad to close`, () => page.locator('#adscreen').isHidden());
    }
    /// Waits until `ready()` holds; an interstitial that comes up meanwhile is checked and closed.
    const until = (ready, what) => waitUntil(`${view.name}: ${what}`, ready, {
        every: 40, meanwhile: async () => { if (await adUp()) await adShown('interstitial'); } });
    const scene = (name) => until(() => page.evaluate((s) => window.tapes.snapshot?.scene === s, name), `scene ${name}`);
    async function press(locator) {
        await until(() => locator.isVisible(), String(locator));
        await tap(locator);
    }
    const field = page.locator('form.field input').first();
    async function type(text) {
        await until(() => field.isVisible(), 'a text field');
        await field.fill(text);
        await field.press('Enter');
    }

    // The launch card: the Start button has the focus. The policy forbids eval.
    await until(() => page.locator('#start').isEnabled(), '"Tap to start" to take taps');
    check((await activePath()) === 'start', `${view.name}: the launch card's button does not have the focus`);
    await screen('launch-card');
    const policy = await page.evaluate(async () => {
        const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
        // A string given to setTimeout is compiled when the timer fires, as the page's own code: the policy
        // refuses it, as it refuses eval and new Function.
        window.evalRan = false;
        setTimeout('window.evalRan = true', 0);
        await new Promise((resolve) => setTimeout(resolve, 50));
        return { text: meta ? meta.content : '', evalRan: window.evalRan, violations: window.cspViolations.splice(0) };
    });
    check(policy.text && !policy.text.includes("'unsafe-eval'") && !policy.text.includes("'unsafe-inline'"),
          `${view.name}: the Content-Security-Policy is missing or allows eval or inline code: ${policy.text}`);
    check(!policy.evalRan && policy.violations.some((v) => v.startsWith('script-src')),
          `${view.name}: the page's policy lets code be made from a string: ${JSON.stringify(policy)}`);
    // Chromium reports the refusal on the console: that one error is the probe's own.
    const refusal = errors.findIndex((e) => e.startsWith('Evaluating a string as JavaScript violates'));
    if (refusal >= 0)
        errors.splice(refusal, 1);

    await tap(button('Tap to start'));
    await scene('launch');
    // Chromium allows a page the whole screen from a tap (headless too).
    check(await page.evaluate(() => Boolean(document.fullscreenElement) && window.tapes.fullScreen === true),
          `${view.name}: the first tap did not take the whole screen`);
    check(await page.locator('#cc').isHidden(), `${view.name}: CC shown on the launch scene, which has no captions`);
    await screen('launch-scene');
    await press(button('Play'));
    await scene('menu');
    check(await page.locator('#cc').isHidden(), `${view.name}: CC shown on the menu, which has no captions`);
    await screen('menu');
    await sweep('menu');

    // Episode 1. While its first clip plays: captions, and CC.
    await press(button('Tape 1: The House'));
    await scene('episode1');
    await until(() => page.locator('#captions').isVisible(), 'a caption');
    check(await page.locator('#cc').isVisible(), `${view.name}: no CC while a clip with captions plays`);
    check(!(await page.evaluate(() => window.tapes.wakeLock)), `${view.name}: a wake lock is held while a clip plays`);
    await screen('episode1-clip');

    // A text prompt: its field takes the focus, as a phone's keyboard wants it.
    await until(() => field.isVisible(), 'the first prompt');
    await focusSettles('Episode/Prompts/inputText/Field');
    check((await activePath()) === 'Episode/Prompts/inputText/Field', `${view.name}: the prompt's field has no focus`);
    const attributes = await field.evaluate((el) => ({
        inputmode: el.getAttribute('inputmode'), enterkeyhint: el.getAttribute('enterkeyhint'),
        autocapitalize: el.getAttribute('autocapitalize'), autocorrect: el.getAttribute('autocorrect'),
        spellcheck: el.spellcheck, autocomplete: el.getAttribute('autocomplete'),
        writingsuggestions: el.getAttribute('writingsuggestions'),
    }));
    check(attributes.inputmode === 'text' && attributes.enterkeyhint === 'go' && attributes.autocapitalize === 'none' &&
          attributes.autocorrect === 'off' && attributes.spellcheck === false && attributes.autocomplete === 'off' &&
          attributes.writingsuggestions === 'false',
          `${view.name}: the field's keyboard attributes: ${JSON.stringify(attributes)}`);
    await waitInPage(page, 'the wake lock', () => window.tapes.wakeLock === true, null, { timeout: WAIT.frame })
        .catch(() => {});
    check(await page.evaluate(() => window.tapes.wakeLock === true),
          `${view.name}: no screen wake lock while the prompt waits`);
    await screen('prompt-text');
    await sweep('prompt-text');

    if (view.phone) {
        // An on-screen keyboard over half the screen: the field stays above it, and nothing overlaps.
        const { width, height } = view.options.viewport;
        await page.evaluate((cut) => {
            window.tapesKeyboard = cut;
            window.visualViewport.dispatchEvent(new Event('resize'));
        }, Math.round(height * 0.5));
        await page.waitForTimeout(100);
        const above = await field.evaluate((el) => el.getBoundingClientRect().bottom <= window.visualViewport.height + 0.5);
        check(above, `${view.name}: the field lies under the on-screen keyboard`);
        // ... and just above it, where the thumbs that type are.
        const gap = await field.evaluate((el) => window.visualViewport.height - el.getBoundingClientRect().bottom);
        check(gap <= 64, `${view.name}: the field is ${gap} px above the on-screen keyboard`);
        const m = await measureScreen(page);
        m.height = await page.evaluate(() => window.visualViewport.height);
        checkScreen(checks, `${view.name} keyboard up`, { ...m, controls: m.controls.filter((c) => c.y < m.height) },
                    rules);
        await page.screenshot({ path: path.join(artifacts, `${view.name}-${String(++shot).padStart(2, '0')}-keyboard.png`) });
        await page.evaluate(() => {
            window.tapesKeyboard = 0;
            window.visualViewport.dispatchEvent(new Event('resize'));
        });

        // Turned the other way and back: laid out again, without a reload.
        await page.evaluate(() => { window.notReloaded = true; });
        const before = await page.evaluate(() => window.tapes.layout.mode);
        await page.setViewportSize({ width: height, height: width });
        await page.waitForTimeout(150);
        const turned = await page.evaluate(() => ({ mode: window.tapes.layout.mode, same: window.notReloaded }));
        check(turned.same && turned.mode !== before, `${view.name}: rotation: ${JSON.stringify(turned)} after ${before}`);
        checkScreen(checks, `${view.name} rotated`, await measureScreen(page), rules);
        await page.setViewportSize({ width, height });
        await page.waitForTimeout(150);
    }

    // Hint: a rewarded ad first (its Close away from Hint), then the hint; the focus comes back to the field.
    const hint = await boxOf(button('Hint'));
    await page.evaluate(() => {
        window.tapesHoldWhen = () => document.getElementById('adscreen').hidden &&
            Boolean(document.querySelector('[data-path="Episode/Hints/helpAds1"]'));
    });
    await tap(button('Hint'));
    await waitInPage(page, `${view.name}: a rewarded ad or the hint after Hint`,
                     () => !document.getElementById('adscreen').hidden || window.tapes.seen.has('Episode/Hints/helpAds1'));
    if (await adUp()) {
        await adShown('rewarded-ad', hint);
        await focusSettles('Episode/Prompts/inputText/Field');
        check((await activePath()) === 'Episode/Prompts/inputText/Field',
              `${view.name}: after the ad the focus is on ${await activePath()}, not the prompt's field`);
    }
    await until(() => page.locator('[data-path="Episode/Hints/helpAds1"]').isVisible(), 'the hint');
    await screen('hint');
    await page.evaluate(() => window.tapesRelease());

    // A word the prompt does not take stays in the field, which keeps the focus.
    await type('maybe');
    await page.waitForTimeout(150);
    check(await field.inputValue() === 'maybe' && (await activePath()) === 'Episode/Prompts/inputText/Field',
          `${view.name}: after a wrong word the field holds "${await field.inputValue()}", focus on ${await activePath()}`);
    await type('yes');

    // A prompt of buttons: its first answer takes the focus; a tapped answer is not left lit.
    const left = button('Left door');
    await until(() => left.isVisible(), 'the second prompt');
    await focusSettles('Episode/Prompts/buttons/Left');
    check((await activePath()) === 'Episode/Prompts/buttons/Left', `${view.name}: the first answer has no focus`);
    const ring = await left.evaluate((el) => getComputedStyle(el).outlineStyle);
    check(ring === 'none', `${view.name}: the first answer, focused for the keyboard, shows a ring to a player who taps`);
    await screen('prompt-buttons');
    if (view.name === 'tall') {
        // Held upright in one hand, the answers are where the thumb is: in the lowest third of the screen.
        const { height } = view.options.viewport;
        const low = await Promise.all([left, button('Right door')].map(boxOf));
        check(low.every((b) => b.y >= height * 2 / 3 && b.y + b.height <= height),
              `${view.name}: the answers are not in the lowest third of the screen: ${JSON.stringify(low)}`);
    }
    await sweep('prompt-buttons');
    await tap(left);
    await until(() => page.evaluate(() => window.tapes.seen.has('Episode/Clips/Tape1Scene2Failed2')), 'the failed clip');
    if (touch) {
        await page.waitForTimeout(400);
        const lit = await left.evaluate((el) => getComputedStyle(el).boxShadow);
        check(lit === 'none', `${view.name}: the tapped answer is left lit (${lit})`);
    }
    await tap(button('Right door'));
    await type('pears');
    await until(() => page.evaluate(() => window.tapes.seen.has('Episode/Clips/Tape1Scene3Falied1')), 'the failed clip');
    check(await field.inputValue() === 'pears', `${view.name}: a wrong word was cleared from the field`);
    await type('apple');
    await scene('menu');
    if (view.phone) {
        // Another episode, whose clips' sentences are shorter: the bar stays where it was in Episode 1.
        await press(button('Tape 2: The Butcher'));
        await scene('episode2');
        await until(() => button('Under counter').isVisible(), 'Episode 2\'s first prompt');
        await screen('episode2-prompt');
        await press(button('Menu'));
        await scene('menu');
    }
    if (!seenScreens.has('interstitial'))
        console.log('  no interstitial came up in this run');

    // The demo and its dialogs.
    await page.goto(`${origin}/?rate=16&scene=demo`);
    await tap(button('Tap to start'));
    await scene('demo');
    await screen('demo');
    const openDialogs = () => page.evaluate(() =>
        new Set(window.tapes.snapshot.objects.filter((o) => o.role === 'dialog' && o.region === o.path)
            .map((o) => o.path)).size);
    const covered = [await boxOf(button('Show Message')), await boxOf(button('Change Color'))];
    await press(button('Show Message'));
    await until(async () => (await openDialogs()) === 1, 'the message dialog');
    await focusSettles('Button0');
    check((await activePath()).endsWith('Button0'), `${view.name}: the dialog's OK has no focus (${await activePath()})`);
    await screen('dialog');
    // A tap on the dialog where a covered button is (away from the dialog's own), and Tab: neither reaches what
    // the dialog covers.
    const own = (await measureScreen(page)).controls;
    const spot = covered.flatMap((b) => [0.1, 0.5, 0.9].flatMap((fx) => [0.2, 0.5, 0.8].map((fy) =>
        ({ x: b.x + b.width * fx, y: b.y + b.height * fy }))))
        .find((p) => !own.some((c) => p.x >= c.x - 2 && p.x <= c.x + c.w + 2 && p.y >= c.y - 2 && p.y <= c.y + c.h + 2));
    check(spot, `${view.name}: the dialog's own buttons cover the demo's buttons wholly`);
    if (spot) {
        if (touch)
            await page.touchscreen.tap(spot.x, spot.y);
        else
            await page.mouse.click(spot.x, spot.y);
        await page.waitForTimeout(150);
        check((await openDialogs()) === 1, `${view.name}: a tap on the dialog reached the button behind it`);
    }
    for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        const at = await activePath();
        check(at.startsWith('ModalManager/GenericModal'), `${view.name}: Tab left the dialog for ${at}`);
    }
    // A second dialog over the first (opened by the covered button's own handler): seen to be a second one.
    await page.locator('[data-path="button2"] button').dispatchEvent('click');
    await until(async () => (await openDialogs()) === 2, 'the second dialog');
    await page.waitForTimeout(100);
    const panels = await page.evaluate(() => [...document.querySelectorAll('[data-path$="/Panel"]')]
        .map((el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, inert: Boolean(el.closest('[inert]')) }; }));
    check(panels.length === 2 && (panels[0].x !== panels[1].x || panels[0].y !== panels[1].y) && panels[0].inert &&
          !panels[1].inert, `${view.name}: the second dialog is not seen as a second one: ${JSON.stringify(panels)}`);
    check((await activePath()).startsWith('ModalManager/GenericModal#2'),
          `${view.name}: the second dialog has no focus (${await activePath()})`);
    await screen('dialog-second');
    await sweep('dialog-second');
    // Enter answers the focused button (YES), and the focus goes back to the first dialog, then to its opener.
    await page.keyboard.press('Enter');
    await until(async () => (await openDialogs()) === 1, 'the second dialog to close');
    await focusSettles('ModalManager/GenericModal/Panel/Buttons/Button0');
    check((await activePath()) === 'ModalManager/GenericModal/Panel/Buttons/Button0',
          `${view.name}: closing the second dialog left the focus on ${await activePath()}`);
    await page.keyboard.press('Enter');
    await until(async () => (await openDialogs()) === 0, 'the first dialog to close');

    if (view.phone) {
        const places = new Set(barPlaces.map((b) => b.y));
        check(places.size <= 1, `${view.name}: the bar moves between screens: ${JSON.stringify(barPlaces)}`);
        console.log(`  the bar at y ${[...places].join(', ')} on ${barPlaces.length} screens`);
    }
    const csp = await page.evaluate(() => window.cspViolations);
    check(csp.length === 0, `${view.name}: Content-Security-Policy violations: ${JSON.stringify(csp)}`);
    check(errors.length === 0, `${view.name}: console errors: ${JSON.stringify(errors)}`);
    console.log(`  ${shot} screenshots`);
    await context.close();
}

/// Episode 1 played with the keyboard alone (Tab, Enter, typing), the focus seen at every step.
async function keyboardOnly(browser, origin) {
    console.log('== keyboard');
    const view = VIEWS[2];
    const { context, page, errors } = await session(browser, view, origin);
    const seen = async (where) => {
        const focus = await page.evaluate(() => {
            const a = document.activeElement;
            if (!a || a === document.body)
                return { ok: false, what: 'nothing' };
            const s = getComputedStyle(a);
            return { ok: a.matches(':focus-visible') && s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2,
                     what: a.getAttribute('aria-label') || a.id || a.tagName };
        });
        check(focus.ok, `keyboard: at ${where} the focus is not seen (${focus.what})`);
        return focus.what;
    };
    /// An ad that is up is closed with Enter once its Close takes the focus.
    async function closeAd() {
        if (!(await page.locator('#adscreen').isVisible()))
            return false;
        await waitUntil('keyboard: the ad\'s Close to take the focus',
                        () => page.evaluate(() => document.activeElement?.id === 'adclose' &&
                                                  !document.activeElement.disabled));
        await seen('the ad');
        await page.keyboard.press('Enter');
        await waitUntil('keyboard: the ad to close', () => page.locator('#adscreen').isHidden());
        return true;
    }
    /// Tab until the focus is on `name`; an ad that comes up is closed with Enter.
    async function tabTo(name) {
        let tabs = 0;
        await waitUntil(`keyboard: Tab to reach "${name}" (at most 60 presses)`, async () => {
            if (await closeAd())
                return false;
            const at = await page.evaluate(() => document.activeElement?.getAttribute('aria-label') || '');
            if (at === name)
                return true;
            if (tabs >= 60)
                throw new Error(`keyboard: Tab never reached "${name}"`);
            if (!(await page.locator('#adscreen').isVisible()) &&
                await page.getByRole('button', { name, exact: true }).isVisible()) {
                await page.keyboard.press('Tab');
                tabs += 1;
            }
            return false;
        }, { every: 100 });
        return seen(name);
    }
    const field = page.locator('form.field input').first();
    async function answer(text) {
        await waitUntil(`keyboard: a text prompt to take the focus (to type "${text}")`,
                        async () => !(await closeAd()) && await field.isVisible() &&
                            await field.evaluate((el) => el === document.activeElement));
        await seen('a text prompt');
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
    }
    await waitUntil('keyboard: "Tap to start" to take taps', () => page.locator('#start').isEnabled());
    await seen('the launch card');
    await page.keyboard.press('Enter');
    await tabTo('Play');
    await page.keyboard.press('Enter');
    await tabTo('Tape 1: The House');
    await page.keyboard.press('Enter');
    await answer('yes');
    await tabTo('Right door');
    await page.keyboard.press('Enter');
    await answer('apple');
    await waitInPage(page, 'keyboard: the menu after Episode 1', () => window.tapes.snapshot?.scene === 'menu');
    check(errors.length === 0, `keyboard: console errors: ${JSON.stringify(errors)}`);
    console.log('  Episode 1 finished with the keyboard alone');
    await context.close();
}

/// A start-up that fails (tapes.js, then the game's WebAssembly, cannot be fetched) names what failed and offers
/// a retry that works once the file is there again.
async function startFailures(browser, origin) {
    console.log('== start-up failures');
    for (const file of ['tapes.js', 'tapes_page.wasm', 'tapes_page.data']) {
        const { context, page } = await session(browser, VIEWS[0], origin, null);
        await context.route(`**/${file}`, (route) => route.fulfill({ status: 404, body: 'gone' }));
        await page.goto(`${origin}/?rate=16`);
        const retry = page.getByRole('button', { name: 'Retry', exact: true });
        await waitUntil(`a failed ${file}: Retry on the launch card`, () => retry.isVisible());
        const text = await page.locator('#launcherror').textContent();
        check(text.includes(file), `a failed ${file}: the card says "${text}"`);
        const box = await retry.boundingBox();
        check(box.width >= 48 && box.height >= 48, `a failed ${file}: Retry is ${box.width}x${box.height}`);
        await page.screenshot({ path: path.join(artifacts, `startup-failed-${file.replace(/\W/g, '_')}.png`) });
        await context.unroute(`**/${file}`);
        await retry.tap();
        await waitUntil(`a failed ${file}: "Tap to start" after Retry`, () => page.locator('#start').isEnabled());
        console.log(`  ${file}: "${text}"; Retry then starts`);
        await context.close();
    }
}

/// Chromium's own installability check finds nothing missing (manifest, PNG icons, service worker). It needs a
/// profile of its own: a browser's incognito contexts install nothing.
async function installable(origin) {
    const profile = mkdtempSync(path.join(tmpdir(), 'tapes-install-'));
    const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath,
                                                                       viewport: { width: 1280, height: 720 } });
    try {
        const page = context.pages()[0] || await context.newPage();
        context.setDefaultTimeout(WAIT.step);
        await page.goto(`${origin}/`);
        await page.evaluate(() => navigator.serviceWorker.ready);
        const cdp = await context.newCDPSession(page);
        let errors = [];
        // The manifest's icons are fetched after the page loads.
        await waitUntil('installability: no errors', async () => {
            ({ installabilityErrors: errors } = await cdp.send('Page.getInstallabilityErrors'));
            return !errors.length;
        }, { timeout: WAIT.frame, every: 250 }).catch(() => {});
        check(errors.length === 0, `installability: ${JSON.stringify(errors)}`);
        console.log(`== installability: ${errors.length} errors`);
    } finally {
        await context.close();
        rmSync(profile, { recursive: true, force: true });
    }
}

const port = await freePort();
const origin = `http://127.0.0.1:${port}`;
const server = await startServer(pageDir, port);
const browser = await chromium.launch({ executablePath: chromiumPath });
const started = Date.now();
try {
    for (const view of VIEWS)
        await run(browser, view, origin);
    await keyboardOnly(browser, origin);
    await startFailures(browser, origin);
    await installable(origin);
} catch (error) {
    checks.failures.push(String(error && error.stack || error));
    console.log('FAIL ' + error);
} finally {
    await browser.close();
    await server.stop();
}
console.log(`layout_test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (checks.failures.length) {
    console.log(`layout_test: ${checks.failures.length} failure(s); screenshots in ${artifacts}`);
    process.exit(1);
}
console.log(`layout_test: passed; screenshots in ${artifacts}`);
