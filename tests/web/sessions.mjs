// What the browser tests and bench/web_budgets.mjs share: the page's static server (the one tools/web.sh runs,
// with its flags), Chromium, and a player's ways through the page (taps, typed answers, ads closed as they come).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { WAIT, freePort, waitInPage, waitUntil } from './support.mjs';

export { WAIT, freePort, waitInPage, waitUntil };

const here = path.dirname(fileURLToPath(import.meta.url));

/// http-server on 127.0.0.1 serving `pageDir` as tools/web.sh does; {origin, stop()}.
export async function startServer(pageDir, port) {
    port = port || await freePort();
    const bin = path.join(here, 'node_modules', 'http-server', 'bin', 'http-server');
    const child = spawn(process.execPath, [bin, pageDir, '-a', '127.0.0.1', '-p', String(port), '-c0', '--brotli',
                                           '--gzip', '--silent'], { stdio: 'inherit' });
    const origin = `http://127.0.0.1:${port}`;
    try {
        await waitUntil(`http-server on ${origin} to answer`,
                        () => fetch(`${origin}/index.html`).then((r) => r.ok, () => false),
                        { timeout: WAIT.load, every: 100 });
    } catch (error) {
        child.kill();
        throw error;
    }
    return { origin, stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill(); }) };
}

export function launchChromium(args = []) {
    return chromium.launch({ executablePath: process.env.TAPES_CHROMIUM || '/usr/bin/chromium', args });
}

export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

/// A page script (context.addInitScript) that lets a test hide the page as a phone's lock or a switch to another
/// app does: document.hidden and visibilityState answer window.__tapesHidden once it is set (setHidden).
export function hideable() {
    for (const [name, value] of [['hidden', (h) => h], ['visibilityState', (h) => (h ? 'hidden' : 'visible')]]) {
        const own = Object.getOwnPropertyDescriptor(Document.prototype, name);
        Object.defineProperty(Document.prototype, name, {
            configurable: true,
            get() { return window.__tapesHidden === undefined ? own.get.call(this) : value(window.__tapesHidden); },
        });
    }
}

/// Hides the page (or shows it again) with its visibilitychange, as a lock of the phone or its return does.
export function setHidden(page, hidden) {
    return page.evaluate((h) => {
        window.__tapesHidden = h;
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
}

/// A player on `page`: presses, typed answers, ads closed whenever one is up. Each step waits at most `timeout` ms
/// and, giving up, names what it waited for.
export function player(page, { touch = true, timeout = WAIT.step } = {}) {
    let adsClosed = 0;
    const tapOrClick = (locator, t) => (touch ? locator.tap({ timeout: t }) : locator.click({ timeout: t }));
    async function closeAd() {
        if (await page.locator('#adscreen').isVisible()) {
            await tapOrClick(page.locator('#adclose'), timeout);
            await waitUntil('the ad screen to close after its Close was tapped',
                            () => page.locator('#adscreen').isHidden(), { timeout });
            adsClosed += 1;
        }
    }
    const until = (ready, what) => waitUntil(what, ready, { timeout, every: 40, meanwhile: closeAd });
    /// Taps `locator` once it is shown (an ad that comes up first is closed); a tap that does not land (the control
    /// moved or went meanwhile) is tried again.
    async function press(locator, what = String(locator)) {
        await waitUntil(`${what} to be shown and take a tap`, async () => {
            if (!(await locator.isVisible()))
                return false;
            await tapOrClick(locator, 2000);
            return true;
        }, { timeout, every: 40, meanwhile: closeAd });
    }
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    async function answer(text) {
        const field = page.locator('form.field input').first();
        await until(() => field.isVisible(), `a text prompt (to type "${text}")`);
        await press(field, 'the text prompt\'s field');
        await field.fill('');
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
    }
    const scene = (name) => until(() => page.evaluate((s) => window.tapes.snapshot && window.tapes.snapshot.scene === s,
                                                      name), `scene ${name}`);
    const playing = (src) => until(() => page.evaluate((s) => [...document.querySelectorAll('video')]
        .some((v) => v.dataset.clip === s && !v.paused && v.currentTime > 0), src), `${src} playing`);
    return { closeAd, until, press, button, answer, scene, playing, adsClosed: () => adsClosed };
}

/// Every answer of every episode, right and wrong (each wrong one first), from the menu back to the menu. A
/// right answer after a wrong button is tapped while the wrong-answer clip still plays.
export async function playEveryAnswer(p) {
    await p.press(p.button('Tape 1: The House'));
    await p.scene('episode1');
    await p.answer('yes');
    await p.press(p.button('Left door'));
    await p.playing('ep1/scene2_failed.mp4');
    await p.press(p.button('Right door'));
    await p.answer('pears');
    await p.playing('ep1/scene3_failed.mp4');
    await p.answer('apple');
    await p.scene('menu');
    await p.press(p.button('Tape 2: The Butcher'));
    await p.scene('episode2');
    await p.press(p.button('Under counter'));
    await p.playing('ep2/scene1_failed.mp4');
    await p.press(p.button('In the freezer'));
    await p.answer('bone');
    await p.playing('ep2/scene2_failed.mp4');
    await p.answer('MEAT');
    await p.scene('menu');
    await p.press(p.button('Tape 3: Room 13'));
    await p.scene('episode3');
    await p.press(p.button('Open the door'));
    await p.playing('ep3/scene1_failed.mp4');
    await p.press(p.button('Stay silent'));
    await p.press(p.button('Eject the tape'));
    await p.playing('ep3/scene2_failed.mp4');
    await p.press(p.button('Burn the tape'));
    await p.scene('menu');
}

/// The launch card tapped, then Play: at the menu.
export async function toMenu(p) {
    await p.press(p.button('Tap to start'), '"Tap to start"');
    await p.scene('launch');
    await p.press(p.button('Play'), 'the launch scene\'s Play');
    await p.scene('menu');
}
