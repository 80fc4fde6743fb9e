// A phone's battery: what one minute of Episode 1 costs the browser, beside the two-video floor, and what the page
// does at a prompt with nothing playing. Part of bench/web_budgets.mjs; also runs alone:
//     node bench/web_battery.mjs [PAGE_DIR]        (default build/web; tools/web.sh --build-only makes it)
//
// - The game: a fresh Chromium (its own processes) at the phone viewport plays Episode 1 from the menu as a player
//   does, each answer once the clip before it has ended (the right one after each wrong one: "yes", "Left door",
//   "Right door", "pears", "apple"). The minute starts when the episode's first clip starts playing.
// - The floor: another fresh Chromium shows a plain page of two <video> elements at the page's picture place (the
//   same picture files, with their sound files in <audio> beside them, as the page plays them) and plays the same
//   clips at the same moments of the minute as the game did (each element's play() in the game is recorded), the
//   next one waiting at its first frame in the other element.
// - CPU: user + system time of every process of that browser (browser, GPU, renderers, utilities: /proc), over the
//   minute. Renderer PSS: the proportional set size (/proc/PID/smaps_rollup) of the renderer that plays the page's
//   media (the one with a "Media" thread; the blank and spare renderers of each browser are left out), its peak
//   over the minute, and beside it the private part (Private_Clean + Private_Dirty): PSS divides the pages of
//   Chromium's code among every process that maps them, other browsers on the machine included, so it moves with
//   what else runs.
//   Both are polled by the same 250 ms look at the page (one evaluate), so that neither pays for the driving alone.
// - At a prompt: Episode 1's first prompt, once its clips ahead have loaded, for 20 s: the page's main-thread task
//   time (the DevTools protocol's Performance.getMetrics TaskDuration) against the wall time.
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const web = (file) => import(pathToFileURL(path.join(repo, 'tests', 'web', file)).href);
const { launchChromium, PHONE, WAIT, player, toMenu, waitUntil } = await web('sessions.mjs');

export const MINUTE_MS = 60000;
const LOOK_MS = 250;      // how often the driver looks at a page during the minute
const SAMPLE_MS = 500;    // how often the processes' CPU times are read
const PSS_EVERY = 4;      // ... and their PSS, every this many samples
const PROMPT_MS = 20000;  // how long the page is watched at a prompt
const TICK = 100;         // clock ticks a second (/proc/PID/stat; getconf CLK_TCK on Linux)

// ---- The processes of one browser ---------------------------------------------------------------------------------

function readStat(pid) {
    try {
        const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = text.slice(text.lastIndexOf(')') + 2).split(' '); // after "pid (comm) "
        return { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICK };
    } catch {
        return null; // gone
    }
}

function kindOf(pid) {
    try {
        const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        const type = /--type=([a-z-]+)/.exec(cmdline);
        if (!type)
            return 'browser';
        if (type[1] === 'utility')
            return /--utility-sub-type=([\w.]+)/.exec(cmdline)?.[1].split('.').pop() || 'utility';
        return type[1].replace('gpu-process', 'gpu');
    } catch {
        return '?';
    }
}

/// Whether a renderer plays media (it has a thread named "Media"): the page's own, not a blank or spare one.
function playsMedia(pid) {
    try {
        return readdirSync(`/proc/${pid}/task`).some((t) => {
            try {
                return readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim() === 'Media';
            } catch {
                return false;
            }
        });
    } catch {
        return false;
    }
}

/// A process's proportional set size and its private memory (what no other process shares), in bytes.
function memoryOf(pid) {
    try {
        const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
        const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] || 0) * 1024;
        return { pss: kb('Pss'), private: kb('Private_Clean') + kb('Private_Dirty') };
    } catch {
        return { pss: 0, private: 0 };
    }
}

/// Samples the CPU time of `rootPid` and all its descendants, and the memory of the renderer that plays the page's
/// media (the page's own: a browser also keeps a blank renderer and a spare one), until stop(): {cpu (seconds, by
/// kind), pssPeak and privatePeak (bytes), pssPeakAt (seconds from the start)}. A process that ends between two samples loses at most one interval's CPU time.
function sampleProcesses(rootPid) {
    const first = new Map(); // pid -> cpu seconds when first seen
    const last = new Map();  // pid -> {cpu, kind}
    let pssPeak = 0;
    let pssPeakAt = 0; // seconds from the first sample
    let privatePeak = 0;
    let samples = 0;
    const started = Date.now();
    const take = () => {
        const parent = new Map();
        for (const name of readdirSync('/proc'))
            if (/^\d+$/.test(name)) {
                const stat = readStat(name);
                if (stat)
                    parent.set(Number(name), stat);
            }
        const inTree = (pid) => {
            for (let p = pid, hops = 0; p > 1 && hops < 64; p = parent.get(p)?.ppid ?? 0, hops++)
                if (p === rootPid)
                    return true;
            return false;
        };
        let pss = 0;
        let own = 0;
        for (const [pid, stat] of parent) {
            if (!inTree(pid))
                continue;
            if (!first.has(pid))
                first.set(pid, samples === 0 ? stat.cpu : 0); // born during the minute: all of it counts
            const kind = last.get(pid)?.kind || kindOf(pid);
            last.set(pid, { cpu: stat.cpu, kind });
            if (kind === 'renderer' && samples % PSS_EVERY === 0 && playsMedia(pid)) {
                const memory = memoryOf(pid);
                pss += memory.pss;
                own += memory.private;
            }
        }
        if (pss > pssPeak) {
            pssPeak = pss;
            pssPeakAt = (Date.now() - started) / 1000;
        }
        privatePeak = Math.max(privatePeak, own);
        samples += 1;
    };
    take();
    const timer = setInterval(take, SAMPLE_MS);
    return {
        stop() {
            clearInterval(timer);
            take();
            const cpu = { total: 0 };
            for (const [pid, { cpu: seconds, kind }] of last) {
                const used = Math.max(0, seconds - first.get(pid));
                cpu[kind] = (cpu[kind] || 0) + used;
                cpu.total += used;
            }
            return { cpu, pssPeak, pssPeakAt, privatePeak };
        },
    };
}

/// The DevTools protocol's performance metrics of a page, by name.
async function metricsOf(cdp) {
    return Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
}

/// The page's main thread between two looks at its metrics: seconds of tasks, of script, of layout and style.
function mainThread(m0, m1) {
    const d = (name) => (m1[name] || 0) - (m0[name] || 0);
    return { tasks: d('TaskDuration'), script: d('ScriptDuration'), layout: d('LayoutDuration'),
             style: d('RecalcStyleDuration') };
}

/// The processes this node process started.
function ownChildren() {
    const out = new Set();
    for (const name of readdirSync('/proc'))
        if (/^\d+$/.test(name) && readStat(name)?.ppid === process.pid)
            out.add(Number(name));
    return out;
}

/// A Chromium of its own, and the process its processes descend from.
async function ownBrowser(args = []) {
    const before = ownChildren();
    const browser = await launchChromium(args);
    const started = [...ownChildren()].filter((pid) => !before.has(pid) && kindOf(pid) === 'browser');
    if (started.length !== 1)
        throw new Error(`cannot tell the new browser's process among ${started.length} new children`);
    return { browser, pid: started[0] };
}

// ---- The game's minute --------------------------------------------------------------------------------------------

/// Before the page's scripts: every play() of a media element, with its file and the page's clock.
function recordPlays() {
    window.__plays = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (...args) {
        window.__plays.push({ src: this.currentSrc || this.src, at: performance.now(), loop: this.loop });
        return play.apply(this, args);
    };
}

/// What the driver looks at, once every LOOK_MS: whether a clip plays, and which controls are up.
function look() {
    const snap = window.tapes.snapshot;
    const playing = Boolean(snap && snap.objects.some((o) => o.clip && o.clip.playing));
    return { playing, scene: snap ? snap.scene : '', plays: window.__plays.length };
}

async function gameMinute(origin) {
    const { browser, pid } = await ownBrowser();
    try {
        const context = await browser.newContext(PHONE);
        context.setDefaultTimeout(WAIT.step);
        const page = await context.newPage();
        await page.addInitScript(recordPlays);
        await page.goto(origin + '/', { timeout: WAIT.load });
        const p = player(page);
        await toMenu(p);
        // Everything the menu loads ahead settles before the episode is opened (the floor's page starts settled too).
        await page.waitForTimeout(3000);
        const before = await page.evaluate(() => window.__plays.length);
        await p.press(p.button('Tape 1: The House'));
        await waitUntil('Episode 1\'s first clip playing', () => page.evaluate((n) => window.__plays.length > n, before),
                        { timeout: WAIT.step, every: 20, meanwhile: p.closeAd });
        const cdp = await context.newCDPSession(page);
        await cdp.send('Performance.enable');
        const m0 = await metricsOf(cdp);
        const sampler = sampleProcesses(pid);
        const started = Date.now();
        const answers = [['field', 'yes'], ['button', 'Left door'], ['button', 'Right door'], ['field', 'pears'],
                         ['field', 'apple']];
        let next = 0;
        let wasPlaying = true;
        // One look a LOOK_MS: an answer once the clip before it has ended and its control is up; an ad closed.
        while (Date.now() - started < MINUTE_MS) {
            await p.closeAd();
            const seen = await page.evaluate(look);
            if (next < answers.length && !seen.playing && wasPlaying === false) {
                const [kind, text] = answers[next];
                const control = kind === 'field' ? page.locator('form.field input').first() : p.button(text);
                if (await control.isVisible()) {
                    if (kind === 'field')
                        await p.answer(text);
                    else
                        await p.press(control);
                    next += 1;
                }
            }
            wasPlaying = seen.playing;
            await page.waitForTimeout(Math.max(0, LOOK_MS - ((Date.now() - started) % LOOK_MS)));
        }
        const used = sampler.stop();
        used.main = mainThread(m0, await metricsOf(cdp));
        const plays = await page.evaluate((n) => window.__plays.slice(n), before);
        const t0 = plays[0].at;
        const timeline = [];
        for (const play of plays) {
            const src = new URL(play.src).pathname.replace(/^\/media\//, '');
            if (timeline.length && timeline[timeline.length - 1].src === src)
                continue; // played on after a pause: the same clip
            if (play.at - t0 < MINUTE_MS)
                timeline.push({ src, at: play.at - t0, loop: play.loop });
        }

        // At a prompt: the menu, then Episode 1 again, at its first prompt with its clips ahead loaded.
        await waitUntil('the menu after Episode 1', async () => (await page.evaluate(look)).scene === 'menu',
                        { timeout: WAIT.load, every: LOOK_MS, meanwhile: p.closeAd });
        await p.press(p.button('Tape 1: The House'));
        await waitUntil('Episode 1\'s first prompt', () => page.locator('form.field input').first().isVisible(),
                        { timeout: WAIT.load, every: LOOK_MS, meanwhile: p.closeAd });
        await page.waitForTimeout(3000);
        const metrics = () => metricsOf(cdp);
        const frames0 = await page.evaluate(() => window.tapes.frames);
        const p0 = await metrics();
        const wall0 = Date.now();
        await page.waitForTimeout(PROMPT_MS);
        const p1 = await metrics();
        const wall = (Date.now() - wall0) / 1000;
        const frames = (await page.evaluate(() => window.tapes.frames)) - frames0;
        const prompt = { taskShare: (p1.TaskDuration - p0.TaskDuration) / wall, frames, seconds: wall,
                         stillAtPrompt: await page.locator('form.field input').first().isVisible() };
        return { used, timeline, answered: next, prompt };
    } finally {
        await browser.close();
    }
}

// ---- The floor's minute -------------------------------------------------------------------------------------------

const FLOOR_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Two-video floor</title>
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
video { position: absolute; left: 0; top: 0; width: 100vw; height: calc(100vw * 9 / 16); background: #000; }</style>
</head><body><video muted playsinline preload="auto"></video><video muted playsinline preload="auto"></video>
<audio preload="auto"></audio><audio preload="auto"></audio></body></html>`;

/// In the floor's page: plays `timeline` ([{src, at, loop}], ms from its start), each clip's picture in one of two
/// <video> elements and its sound in the <audio> beside it, the next clip waiting at its first frame in the other.
function runFloor(timeline) {
    const videos = [...document.querySelectorAll('video')];
    const sounds = [...document.querySelectorAll('audio')];
    const put = (i, src) => {
        videos[i].src = '/media/' + src;
        sounds[i].src = '/media/' + src.replace(/\.mp4$/, '.m4a');
    };
    let front = 0;
    put(0, timeline[0].src);
    if (timeline[1])
        put(1, timeline[1].src);
    const start = performance.now();
    window.__floorPlays = 0;
    timeline.forEach((clip, n) => {
        setTimeout(() => {
            const i = n === 0 ? 0 : 1 - front;
            const other = 1 - i;
            if (n > 0 && !videos[i].src.endsWith('/media/' + clip.src))
                put(i, clip.src); // not what was waiting: loaded now
            videos[i].loop = sounds[i].loop = clip.loop;
            videos[i].style.zIndex = '2';
            videos[other].style.zIndex = '1';
            videos[i].play().catch(() => {});
            sounds[i].play().catch(() => {});
            if (n > 0) {
                videos[other].pause();
                sounds[other].pause();
            }
            front = i;
            window.__floorPlays += 1;
            const after = timeline[n + 1];
            if (after) { // the next clip waits at its first frame in the other element
                put(other, after.src);
                videos[other].currentTime = 0;
            }
        }, Math.max(0, clip.at - (performance.now() - start)));
    });
}

async function floorMinute(origin, timeline) {
    const { browser, pid } = await ownBrowser(['--autoplay-policy=no-user-gesture-required']);
    try {
        const context = await browser.newContext({ ...PHONE, serviceWorkers: 'block' });
        context.setDefaultTimeout(WAIT.step);
        await context.route('**/floor/', (route) => route.fulfill({ contentType: 'text/html', body: FLOOR_PAGE }));
        const page = await context.newPage();
        await page.goto(origin + '/floor/', { timeout: WAIT.load });
        await page.waitForTimeout(3000);
        const cdp = await context.newCDPSession(page);
        await cdp.send('Performance.enable');
        const m0 = await metricsOf(cdp);
        const sampler = sampleProcesses(pid);
        const started = Date.now();
        await page.evaluate(runFloor, timeline);
        while (Date.now() - started < MINUTE_MS) { // the same look at the page as the game's driver
            await page.evaluate(() => ({ plays: window.__floorPlays, playing: !document.querySelector('video').paused }));
            await page.waitForTimeout(Math.max(0, LOOK_MS - ((Date.now() - started) % LOOK_MS)));
        }
        const used = sampler.stop();
        used.main = mainThread(m0, await metricsOf(cdp));
        const played = await page.evaluate(() => window.__floorPlays);
        return { used, played };
    } finally {
        await browser.close();
    }
}

// ---- Both, and the table ------------------------------------------------------------------------------------------

/// The minute of each, and the prompt. `report(name, value, unit, limit, limitText)` and `info(name, text)` print.
export async function battery(origin, pageDir, { report, info }) {
    const game = await gameMinute(origin);
    const floor = await floorMinute(origin, game.timeline);
    const kinds = [...new Set([...Object.keys(game.used.cpu), ...Object.keys(floor.used.cpu)])]
        .filter((k) => k !== 'total').sort();
    const mb = (bytes) => (bytes / (1024 * 1024)).toFixed(1);
    info('battery', `one minute of Episode 1 (${game.answered} answers; ${game.timeline.length} clips started: ` +
         `${game.timeline.map((c) => `${c.src} at ${(c.at / 1000).toFixed(1)} s`).join(', ')}), the floor playing ` +
         `the same ${floor.played} at the same moments; each in a browser of its own`);
    info('', `${'what'.padEnd(28)} ${'game'.padStart(9)} ${'floor'.padStart(9)} ${'ratio'.padStart(7)}`);
    const row = (what, g, f, unit) => info('', `${what.padEnd(28)} ${`${g} ${unit}`.padStart(9)} ` +
                                           `${`${f} ${unit}`.padStart(9)} ${(Number(g) / Number(f)).toFixed(2).padStart(7)}`);
    row('CPU, all processes', game.used.cpu.total.toFixed(2), floor.used.cpu.total.toFixed(2), 's');
    for (const kind of kinds)
        row(`  CPU, ${kind}`, (game.used.cpu[kind] || 0).toFixed(2), (floor.used.cpu[kind] || 0).toFixed(2), 's');
    for (const part of ['tasks', 'script', 'layout', 'style'])
        row(`  main thread, ${part}`, game.used.main[part].toFixed(2), floor.used.main[part].toFixed(2), 's');
    row('renderer PSS, peak', mb(game.used.pssPeak), mb(floor.used.pssPeak), 'MB');
    row('  of it private, peak', mb(game.used.privatePeak), mb(floor.used.privatePeak), 'MB');
    info('', `the PSS peak at ${game.used.pssPeakAt.toFixed(0)} s of the game's minute, at ` +
         `${floor.used.pssPeakAt.toFixed(0)} s of the floor's`);
    const cpuRatio = game.used.cpu.total / floor.used.cpu.total;
    const pssRatio = game.used.pssPeak / floor.used.pssPeak;
    report('battery CPU', cpuRatio, 'x', 1.3, 'the floor\'s x 1.3');
    report('battery renderer PSS', pssRatio, 'x', 1.3, 'the floor\'s x 1.3');
    info('prompt', `Episode 1's first prompt, nothing playing, ${game.prompt.seconds.toFixed(1)} s: ` +
         `${game.prompt.frames} game frames, main-thread tasks ${(game.prompt.taskShare * 100).toFixed(2)} % of the ` +
         `wall time${game.prompt.stillAtPrompt ? '' : ' (the prompt went away meanwhile)'}`);
    report('prompt main thread', game.prompt.taskShare * 100, '%', 2);
    return { game, floor, cpuRatio, pssRatio };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const pageDir = process.argv[2] || path.join(repo, 'build', 'web');
    if (!existsSync(path.join(pageDir, 'index.html'))) {
        console.error(`web_battery: no page in ${pageDir} (tools/web.sh --build-only makes it)`);
        process.exit(2);
    }
    const { startServer } = await web('sessions.mjs');
    const server = await startServer(pageDir);
    let missed = 0;
    const report = (name, value, unit, limit, limitText = '') => {
        const met = value <= limit;
        missed += met ? 0 : 1;
        console.log(`${name.padEnd(22)} ${value.toFixed(2).padStart(9)} ${unit.padEnd(3)} (target <= ` +
                    `${limitText ? `${limitText} = ${limit}` : limit} ${unit})  ${met ? 'met' : 'MISSED'}`);
    };
    const info = (name, text) => console.log(`${name.padEnd(22)} ${text}`);
    try {
        await battery(server.origin, pageDir, { report, info });
    } catch (error) {
        console.error(`web_battery: could not measure: ${error && error.stack || error}`);
        process.exitCode = 2;
    } finally {
        await server.stop();
    }
    if (process.exitCode !== 2 && missed)
        process.exitCode = 1;
}
