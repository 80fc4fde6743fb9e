// The page's clips in Debian's Chromium at the phone viewport (390x844, touch), clips 16 times faster:
// - one clip sounds at a time: a right answer tapped while the wrong-answer clip plays (Episode 1 Right door,
//   Episode 2 In the freezer, Episode 3 Stay silent and Burn the tape) leaves one element playing and one sound
//   (Web Audio) heard, the covered wrong-answer clip paused; the clips ahead of a prompt wait at their first
//   frame, not hidden;
// - a stalled clip holds the game: the first clip's download stops part-way (a gate in the loopback proxy), its
//   game time does not pass, a buffering sign shows, the prompt does not come up over the frozen frame, the sound
//   waits; once the rest comes, the clip and its sound go on, the sign goes and the prompt comes after the end;
// - a clip that fails (its file answers 404) is named on screen, the game waits, and Retry plays it once the file
//   is there again.
// The service worker is blocked here (these are the element's own requests). Usage: node clips_test.mjs PAGE_DIR
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startShapedProxy } from './shaped_proxy.mjs';
import { startServer, launchChromium, PHONE, WAIT, player, toMenu } from './sessions.mjs';

const [pageDir] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node clips_test.mjs PAGE_DIR   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}

const failures = [];
function check(condition, message) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
    if (!condition)
        failures.push(message);
}

/// What every <video> of the page is doing.
const elements = (page) => page.evaluate(() => [...document.querySelectorAll('video')].map((v) => ({
    src: v.dataset.clip, file: v.src.replace(/^.*\/media\//, ''), paused: v.paused, muted: v.muted, ended: v.ended, time: v.currentTime,
    ready: v.readyState, hidden: getComputedStyle(v).visibility === 'hidden', z: Number(v.style.zIndex) })));
const gameTime = (page) => page.evaluate(() => window.tapes.snapshot.time);
const shownPath = (page, objectPath) => page.evaluate((p) => window.tapes.snapshot.objects.some((o) => o.path === p),
                                                      objectPath);

async function newPage(browser, origin, errors, query = '?rate=16') {
    const context = await browser.newContext({ ...PHONE, serviceWorkers: 'block' });
    context.setDefaultTimeout(WAIT.step);
    const page = await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push('page error: ' + e.message));
    await page.goto(origin + '/' + query);
    return { context, page, p: player(page) };
}

// ---- One clip sounds at a time ----------------------------------------------------------------------------------

const CASES = [
    { episode: 'Tape 1: The House', scene: 'episode1', before: async (p) => p.answer('yes'),
      wrong: 'Left door', failed: 'ep1/scene2_failed.mp4', right: 'Right door', next: 'ep1/scene3.mp4',
      ahead: ['ep1/scene3.mp4', 'ep1/scene2_failed.mp4'] },
    { episode: 'Tape 2: The Butcher', scene: 'episode2', before: async () => {},
      wrong: 'Under counter', failed: 'ep2/scene1_failed.mp4', right: 'In the freezer', next: 'ep2/scene2.mp4',
      ahead: ['ep2/scene2.mp4', 'ep2/scene1_failed.mp4'] },
    { episode: 'Tape 3: Room 13', scene: 'episode3', before: async () => {},
      wrong: 'Open the door', failed: 'ep3/scene1_failed.mp4', right: 'Stay silent', next: 'ep3/scene2.mp4',
      ahead: ['ep3/scene2.mp4', 'ep3/scene1_failed.mp4'] },
    { episode: 'Tape 3: Room 13', scene: 'episode3', before: async (p) => p.press(p.button('Stay silent')),
      wrong: 'Eject the tape', failed: 'ep3/scene2_failed.mp4', right: 'Burn the tape', next: 'ep3/end.mp4',
      ahead: ['ep3/end.mp4', 'ep3/scene2_failed.mp4'] },
];

async function oneSoundAtATime(browser, origin) {
    const errors = [];
    const { context, page, p } = await newPage(browser, origin, errors);
    await toMenu(p);
    for (const c of CASES) {
        const name = `${c.scene}, ${c.right} during ${c.failed}`;
        await p.press(p.button(c.episode));
        await p.scene(c.scene);
        await c.before(p);
        await p.until(() => p.button(c.wrong).isVisible(), `${c.wrong}`);
        // The prompt is up: its answers' clips wait at their first frame, loaded and not hidden.
        await p.until(async () => (await elements(page)).filter((e) => c.ahead.includes(e.src) && e.ready >= 2).length === 2,
                      `${c.ahead.join(' and ')} ready`);
        const waiting = (await elements(page)).filter((e) => c.ahead.includes(e.src));
        check(waiting.every((e) => e.paused && e.time === 0 && !e.hidden),
              `${name}: the clips ahead wait at their first frame, not hidden: ${JSON.stringify(waiting)}`);
        await p.press(p.button(c.wrong));
        await p.playing(c.failed);
        await p.press(p.button(c.right));
        await p.playing(c.next);
        await page.waitForTimeout(150);
        const all = await elements(page);
        const moving = all.filter((e) => !e.paused);
        const sounding = await page.evaluate(() => window.tapes.sounding);
        check(moving.length === 1 && moving[0].src === c.next && all.every((e) => e.muted) &&
              JSON.stringify(sounding) === JSON.stringify([c.next]),
              `${name}: only ${c.next} plays, and only its sound is heard: ${JSON.stringify(sounding)} ` +
              JSON.stringify(all));
        const failed = all.find((e) => e.src === c.failed);
        check(failed && failed.paused, `${name}: the covered ${c.failed} is paused`);
        // Covered whole by the clip moving over it, and started by no answer now, it needs no player: let go.
        await p.until(() => page.evaluate((src) => window.tapes.parked.includes(src), c.failed),
                      `${c.failed}'s player let go under ${c.next}`);
        const parked = (await elements(page)).find((e) => e.src === c.failed);
        check(parked && parked.ready === 0 && parked.file === '' && parked.paused,
              `${name}: the covered ${c.failed} keeps its element, without its file: ${JSON.stringify(parked)}`);
        const open = await page.evaluate(() => window.tapes.snapshot.clips);
        check(all.every((e) => open.includes(e.src)),
              `${name}: only shown, playing and ahead clips have elements: ${all.map((e) => e.src)} of ${open}`);
        await p.press(p.button('Menu'));
        await p.scene('menu');
    }
    check(errors.length === 0, `one sound at a time: no console error: ${JSON.stringify(errors)}`);
    await context.close();
}

// ---- A stalled clip holds the game -------------------------------------------------------------------------------

async function stalledClipHolds(browser, origin) {
    // The first 150 KB of Episode 1's first clip come at once, then nothing until released.
    const proxy = await startShapedProxy({ origin, bitsPerSecond: 1e9, latencyMs: 0,
                                           hold: { match: /\/media\/ep1\/scene1\.mp4$/, after: 150 * 1024 } });
    const errors = [];
    const { context, page, p } = await newPage(browser, proxy.url, errors, '?rate=4');
    try {
        await toMenu(p);
        await p.press(p.button('Tape 1: The House'));
        await p.scene('episode1');
        await p.until(() => page.evaluate(() => window.tapes.buffering), 'the buffering sign');
        const sign = page.locator('.clipsign.buffering');
        check(await sign.isVisible(), 'stall: the buffering sign is shown over the clip');
        const t0 = await gameTime(page);
        const clip0 = (await elements(page)).find((e) => e.src === 'ep1/scene1.mp4');
        await page.waitForTimeout(2500); // longer than any fallback that would let the clock run on
        const t1 = await gameTime(page);
        check(t1 === t0, `stall: no game time passes while the clip waits for data (${t0} then ${t1})`);
        check(clip0.time < 11, `stall: the clip stopped part-way (${clip0.time.toFixed(2)} s)`);
        check(!(await shownPath(page, 'Episode/Prompts/inputText')),
              'stall: the prompt does not come up over the frozen frame');
        check((await page.evaluate(() => window.tapes.sounding)).length === 0, 'stall: the sound waits too');
        proxy.release();
        await p.until(() => page.evaluate(() => window.tapes.sounding.includes('ep1/scene1.mp4')),
                      'the sound once the clip goes on');
        await p.until(() => shownPath(page, 'Episode/Prompts/inputText'), 'the prompt after the released clip');
        const stalls = await page.evaluate(() => window.tapes.stalls);
        check(!(await sign.isVisible()), 'stall: the buffering sign is gone once the clip goes on');
        const ended = (await elements(page)).find((e) => e.src === 'ep1/scene1.mp4');
        check(ended.time > 11, `stall: the prompt came at the clip's end (${ended.time.toFixed(2)} s)`);
        check(stalls.some((s) => s.src === 'ep1/scene1.mp4' && s.seconds > 2),
              `stall: the wait is counted as a stall: ${JSON.stringify(stalls)}`);
        check(errors.length === 0, `stall: no console error: ${JSON.stringify(errors)}`);
    } finally {
        await context.close();
        await proxy.close();
    }
}

// ---- A clip that fails is named ----------------------------------------------------------------------------------

async function failedClipNamed(browser, origin) {
    const errors = [];
    const { context, page, p } = await newPage(browser, origin, errors);
    let broken = true;
    await page.route('**/media/ep1/scene1.mp4', (route) => (broken ? route.fulfill({ status: 404, body: 'gone' })
                                                                   : route.continue()));
    await toMenu(p);
    await p.press(p.button('Tape 1: The House'));
    await p.scene('episode1');
    const alert = page.getByRole('alert');
    await p.until(() => alert.isVisible(), 'the failed clip\'s message');
    const text = await alert.textContent();
    check(text.includes('ep1/scene1.mp4 cannot be played'), `error: the failed clip is named: "${text}"`);
    const t0 = await gameTime(page);
    await page.waitForTimeout(1000);
    check(await gameTime(page) === t0, 'error: the game waits while the clip cannot play');
    check(!(await shownPath(page, 'Episode/Prompts/inputText')), 'error: no prompt comes up');
    check(errors.some((e) => e.includes('ep1/scene1.mp4 cannot be played')), 'error: the console names it too');
    broken = false;
    await p.press(page.getByRole('button', { name: 'Retry' }));
    await p.playing('ep1/scene1.mp4');
    check(!(await alert.isVisible()), 'error: Retry plays the clip and the message goes');
    await p.until(() => shownPath(page, 'Episode/Prompts/inputText'), 'the prompt after the retried clip');
    await context.close();
}

const server = await startServer(pageDir);
const browser = await launchChromium();
const started = Date.now();
try {
    await oneSoundAtATime(browser, server.origin);
    await stalledClipHolds(browser, server.origin);
    await failedClipNamed(browser, server.origin);
} catch (error) {
    failures.push(String(error && error.stack || error));
    console.log('FAIL ' + (error && error.stack || error));
} finally {
    await browser.close();
    await server.stop();
}
console.log(`clips_test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (failures.length) {
    console.log(`clips_test: ${failures.length} failure(s)`);
    process.exit(1);
}
console.log('clips_test: passed');
