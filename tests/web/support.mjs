// What the page's browser tests share: the static server, the browser, checks that gather failures, and what a
// screen is measured by (the controls' boxes, text sizes, fitting text, axe-core's audit).
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = path.dirname(fileURLToPath(import.meta.url));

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

/// How long a browser test or the budgets bench waits for one thing before it gives up, in ms: long enough for a
/// loaded two-core machine (CI), where a page under test shares the processors with the browser and the server.
export const WAIT = {
    step: 60000,   // one step of a session: a control shown, a scene loaded, a clip playing
    load: 90000,   // a page loaded from scratch, a server started, a cache filled
    frame: 5000,   // something the page does within a few frames (a focus moved, a layout redone)
};

/// A wait that gave up: names what it waited for and how long.
export class WaitTimeout extends Error {}

/// Waits until `condition()` (sync or async) gives a truthy value and returns it: polled every `every` ms for at
/// most `timeout` ms, with `meanwhile()` (say, closing an ad that came up) run before each poll. Gives up with a
/// WaitTimeout that names `what` (and the last error the condition threw, if it threw). Every wait of the browser
/// tests and the budgets bench goes through this or waitInPage().
export async function waitUntil(what, condition, { timeout = WAIT.step, every = 50, meanwhile = null } = {}) {
    const deadline = Date.now() + timeout;
    let last = null;
    for (;;) {
        if (meanwhile)
            await meanwhile();
        try {
            const value = await condition();
            if (value)
                return value;
            last = null;
        } catch (error) {
            if (error instanceof WaitTimeout)
                throw error;
            last = error;
        }
        if (Date.now() >= deadline)
            throw new WaitTimeout(`gave up after ${(timeout / 1000).toFixed(1)} s waiting for ${what}` +
                                  (last ? ` (last: ${String(last.message || last).split('\n')[0]})` : ''));
        await new Promise((resolve) => setTimeout(resolve, every));
    }
}

/// Waits until `fn(arg)`, evaluated in the page at each of its animation frames, gives a truthy value (Playwright's
/// waitForFunction), for at most `timeout` ms; gives up with a WaitTimeout naming `what`.
export async function waitInPage(page, what, fn, arg, { timeout = WAIT.step } = {}) {
    try {
        return await page.waitForFunction(fn, arg, { timeout });
    } catch (error) {
        if (error && error.name === 'TimeoutError')
            throw new WaitTimeout(`gave up after ${(timeout / 1000).toFixed(1)} s waiting for ${what}`);
        throw error;
    }
}

/// http-server on 127.0.0.1:port serving `dir` (without caching: every request reaches it); stop() ends it.
export async function startServer(dir, port) {
    const bin = path.join(here, 'node_modules', 'http-server', 'bin', 'http-server');
    const child = spawn(process.execPath, [bin, dir, '-a', '127.0.0.1', '-p', String(port), '-c-1', '--silent'],
                        { stdio: 'inherit' });
    try {
        await waitUntil(`http-server on port ${port} to answer`,
                        () => fetch(`http://127.0.0.1:${port}/index.html`).then((r) => r.ok, () => false),
                        { timeout: WAIT.load, every: 100 });
    } catch (error) {
        child.kill();
        throw error;
    }
    return { stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill(); }) };
}

/// Debian's Chromium (tools/setup.sh installs it); TAPES_CHROMIUM names another.
export const chromiumPath = process.env.TAPES_CHROMIUM || '/usr/bin/chromium';

export class Checks {
    constructor() { this.failures = []; }
    check(condition, message) {
        if (!condition) {
            this.failures.push(message);
            console.log('FAIL ' + message);
        }
        return condition;
    }
}

const axeSource = readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

/// axe-core's violations on the page as it is (every rule axe runs by default), as "rule: target, ..." lines.
/// The source is evaluated through the debugger protocol, so that the page's own Content-Security-Policy stays in
/// force for everything else.
export async function axeViolations(page) {
    if (!(await page.evaluate(() => Boolean(window.axe))))
        await page.evaluate(axeSource);
    const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ['violations'] });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    return violations;
}

/// What the player can use and read now: every shown control that takes input (not behind a dialog or an ad),
/// with its box; every shown text with its size and whether it fits its box; single words left on the last line
/// of a label.
export async function measureScreen(page) {
    return page.evaluate(() => {
        const shown = (el) => {
            if (el.closest('[hidden], [inert]'))
                return false;
            const s = getComputedStyle(el);
            const r = el.getBoundingClientRect();
            return s.visibility !== 'hidden' && s.display !== 'none' && r.width > 0 && r.height > 0;
        };
        const box = (el) => {
            const r = el.getBoundingClientRect();
            return { x: r.x, y: r.y, w: r.width, h: r.height };
        };
        const name = (el) => el.getAttribute('aria-label') || el.textContent.trim() || el.id ||
            el.closest('[data-path]')?.dataset.path || el.tagName;
        const controls = [...document.querySelectorAll('button, input')].filter(shown)
            .map((el) => ({ name: name(el), ...box(el) }));
        const texts = [];
        const overflowing = [];
        const orphans = [];
        for (const el of document.querySelectorAll('.label > span, #captions, #lines > div, button, input, #adtitle, ' +
                                                   '#adnote, #launchnote, #launcherror, #banner, #updatetext')) {
            if (!shown(el) || !(el.textContent.trim() || el.placeholder))
                continue;
            const font = parseFloat(getComputedStyle(el).fontSize);
            // The captions and the clip's lines beside the picture are held to the captions' size.
            texts.push({ name: name(el), font, caption: el.id === 'captions' || el.parentElement.id === 'lines' });
            if (el.tagName === 'SPAN') {
                const outer = el.parentElement.getBoundingClientRect();
                const inner = el.getBoundingClientRect();
                if (inner.width > outer.width + 1 || inner.height > outer.height + 1)
                    overflowing.push(`${name(el)} (${Math.round(inner.width)}x${Math.round(inner.height)} in ` +
                                     `${Math.round(outer.width)}x${Math.round(outer.height)})`);
                // The words' lines: a last line of one word, under lines of several, is an orphan.
                const words = [];
                const text = el.firstChild;
                if (text && text.nodeType === Node.TEXT_NODE) {
                    const re = /\S+/g;
                    let m;
                    while ((m = re.exec(text.data))) {
                        const range = document.createRange();
                        range.setStart(text, m.index);
                        range.setEnd(text, m.index + m[0].length);
                        const r = range.getClientRects()[0];
                        if (r)
                            words.push({ word: m[0], top: Math.round(r.top) });
                    }
                }
                const lines = [];
                for (const w of words) {
                    if (!lines.length || Math.abs(lines[lines.length - 1].top - w.top) > 2)
                        lines.push({ top: w.top, words: [] });
                    lines[lines.length - 1].words.push(w.word);
                }
                if (lines.length >= 2 && lines[lines.length - 1].words.length === 1 && words.length >= 4)
                    orphans.push(`${name(el)}: "${lines[lines.length - 1].words[0]}"`);
            }
        }
        return { controls, texts, overflowing, orphans, width: innerWidth, height: innerHeight };
    });
}

/// The measured screen held against the rules: controls inside the viewport, no two overlapping, at least
/// `minTarget` px each way; text at least 14 px (captions `minCaption`); every label's text inside its box; no
/// orphan word. Returns the number of controls seen.
export function checkScreen(checks, where, m, { minTarget = 0, minText = 14, minCaption = 0 } = {}) {
    const { controls } = m;
    for (const c of controls) {
        checks.check(c.x >= -0.5 && c.y >= -0.5 && c.x + c.w <= m.width + 0.5 && c.y + c.h <= m.height + 0.5,
                     `${where}: "${c.name}" reaches outside the ${m.width}x${m.height} viewport ` +
                     `(${Math.round(c.x)},${Math.round(c.y)} ${Math.round(c.w)}x${Math.round(c.h)})`);
        checks.check(c.w >= minTarget - 0.5 && c.h >= minTarget - 0.5,
                     `${where}: "${c.name}" is ${Math.round(c.w)}x${Math.round(c.h)}, under ${minTarget}x${minTarget}`);
    }
    for (let i = 0; i < controls.length; i++) {
        for (let j = i + 1; j < controls.length; j++) {
            const a = controls[i];
            const b = controls[j];
            const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
            const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
            checks.check(!(w > 0.5 && h > 0.5), `${where}: "${a.name}" and "${b.name}" overlap`);
        }
    }
    for (const t of m.texts) {
        const least = t.caption ? Math.max(minText, minCaption) : minText;
        checks.check(t.font >= least - 0.01, `${where}: the text of "${t.name}" is ${t.font} px, under ${least}`);
    }
    for (const o of m.overflowing)
        checks.check(false, `${where}: a text does not fit its box: ${o}`);
    for (const o of m.orphans)
        checks.check(false, `${where}: a word is left alone on a label's last line: ${o}`);
    return controls.length;
}
