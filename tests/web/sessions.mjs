// What the browser tests and bench/web_budgets.mjs share: the page's static server (the one tools/web.sh runs,
// with its flags), Chromium, and a player's ways through the page (taps, typed answers, ads closed as they come).
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function freePort() {
    return new Promise((resolve, reject) => {
        const probe = createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

/// http-server on 127.0.0.1 serving `pageDir` as tools/web.sh does; {origin, stop()}.
export async function startServer(pageDir, port) {
    port = port || await freePort();
    const bin = path.join(here, 'node_modules', 'http-server', 'bin', 'http-server');
    const child = spawn(process.execPath, [bin, pageDir, '-a', '127.0.0.1', '-p', String(port), '-c0', '--brotli',
                                           '--gzip', '--silent'], { stdio: 'inherit' });
    const origin = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i++) {
        if (await fetch(`${origin}/index.html`).then((r) => r.ok, () => false))
            return { origin, stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill(); }) };
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    child.kill();
    throw new Error('http-server did not start');
}

export function launchChromium(args = []) {
    return chromium.launch({ executablePath: process.env.TAPES_CHROMIUM || '/usr/bin/chromium', args });
}

export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

/// A player on `page`: presses, typed answers, ads closed whenever one is up.
export function player(page, { touch = true, timeout = 30000 } = {}) {
    let adsClosed = 0;
    const tapOrClick = (locator, t) => (touch ? locator.tap({ timeout: t }) : locator.click({ timeout: t }));
    async function closeAd() {
        if (await page.locator('#adscreen').isVisible()) {
            await tapOrClick(page.locator('#adclose'), timeout);
            await page.locator('#adscreen').waitFor({ state: 'hidden', timeout });
            adsClosed += 1;
        }
    }
    async function until(ready, what) {
        const deadline = Date.now() + timeout;
        while (Date.now() < deadline) {
            await closeAd();
            if (await ready())
                return;
            await page.waitForTimeout(40);
        }
        throw new Error(`${what} did not come`);
    }
    async function press(locator) {
        const deadline = Date.now() + timeout;
        for (;;) {
            await closeAd();
            try {
                await locator.waitFor({ state: 'visible', timeout: 250 });
                await tapOrClick(locator, 1000);
                return;
            } catch (error) {
                if (Date.now() > deadline)
                    throw error;
            }
        }
    }
    const button = (label) => page.getByRole('button', { name: label, exact: true });
    async function answer(text) {
        const field = page.locator('form.field input').first();
        await until(() => field.isVisible(), 'a text prompt');
        await press(field);
        await field.fill('');
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
    }
    const scene = (name) => until(() => page.evaluate((s) => window.tapes.snapshot && window.tapes.snapshot.scene === s,
                                                      name), `scene ${name}`);
    const playing = (src) => until(() => page.evaluate((s) => [...document.querySelectorAll('video')]
        .some((v) => v.src.endsWith('/media/' + s) && !v.paused && v.currentTime > 0), src), `${src} playing`);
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
    await p.press(p.button('Tap to start'));
    await p.scene('launch');
    await p.press(p.button('Play'));
    await p.scene('menu');
}
