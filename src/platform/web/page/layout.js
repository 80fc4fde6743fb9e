// Where the page puts each shown object, in CSS pixels of the viewport. Scene data places objects in the 1280x720
// canvas; a screen of that shape (a desktop browser) shows the canvas scaled, as the desktop window does. Any other
// screen places the parts of a scene by their screen roles (the `role` an object or its nearest ancestor has in
// scene data, docs/ARCHITECTURE.md "Screen roles"):
//
//   upright phone ("tall")           sideways phone ("wide")
//   +--------------------+           +-------------------------------------+
//   |      picture       |           | bar ......................... bar  |
//   |   (full width)     |           |        +---------------+            |
//   +--------------------+           |        | hint          |            |
//   | captions           |           |        |    picture    |            |
//   | bar: Menu ... Hint |           |        | (full height) |            |
//   | (menu: in the      |           |        |   captions    |            |
//   |  middle)           |           |        |    prompt     |            |
//   | hint               |           +--------+---------------+------------+
//   | prompt (at the     |
//   |  foot: the thumb)  |           dialogs and ads fill the screen in both
//   +--------------------+
//
// Both lay out the part of the screen the player sees (the visual viewport: above the on-screen keyboard), inside
// the safe areas; an upright view too short for everything shrinks the picture.
//
// Inside its part, a role's objects flow as rows, in the reading order of their canvas rectangles: what overlaps
// vertically shares a row; an image that encloses other objects becomes the panel behind them; a control's
// children (its label) share its box. Controls are at least 48 CSS px each way, text at least 14 px. Nothing here
// knows a scene: the same rule lays out the menu, an episode, the demo and its dialogs.

export const CANVAS_W = 1280;
export const CANVAS_H = 720;
/// A tap target's least size, both ways, on a phone.
export const TARGET = 48;
/// The least text size on a phone, and the captions' size there.
export const MIN_TEXT = 14;
export const CAPTION_TEXT = 16;
export const LINE_HEIGHT = 1.25;
/// Below this canvas scale a landscape screen is laid out as a phone's: the HUD's 44 px buttons would be too small.
const CANVAS_MIN_SCALE = 0.85;
const GAP = 8;
/// One line of text at the captions' size: the least room for the clip's lines beside the picture.
const TEXT_LINE = CAPTION_TEXT * LINE_HEIGHT + 8;
const PAD = 12;
const CONTROL_H = 52;
/// How far each dialog under the top one is drawn up and to the left (canvas px on the canvas, CSS px on a phone),
/// so that a second dialog over a first is seen to be a second one.
export const DIALOG_STEP = 24;
const PHONE_DIALOG_STEP = 20;
/// The strip at the top of the view that the "A new version is ready" notice takes (tapes.css, #update) while it is
/// shown: everything else is laid out below it.
export const NOTICE_STRIP = 72;

/// "canvas", "wide" (landscape phone) or "tall" (portrait phone), from the layout viewport's size.
export function chooseMode(width, height) {
    if (height > width)
        return 'tall';
    return Math.min(width / CANVAS_W, height / CANVAS_H) >= CANVAS_MIN_SCALE ? 'canvas' : 'wide';
}

/// How much of its phone size text keeps while a part is squeezed into a short view (see fitted()).
let textScale = 1;

/// A label's text size on a phone, from its canvas size.
export function phoneFont(size) {
    return Math.max(MIN_TEXT, Math.round(size * 0.6 * textScale));
}

/// The height of `items` flowed `width` wide, with their text made smaller (never under 14 px) until they fit in
/// `room`; textScale stays at the size that fits, for placing them.
function fitted(items, width, room, env) {
    let h = 0;
    for (const k of [1, 0.85, 0.7, 0.55]) {
        textScale = k;
        h = flow(items, 0, 0, width, env, new Map());
        if (h <= room)
            break;
    }
    return h;
}

const covers = (o) => o.x <= 0 && o.y <= 0 && o.x + o.w >= CANVAS_W && o.y + o.h >= CANVAS_H;
const inside = (a, b) => a.x >= b.x - 1 && a.y >= b.y - 1 && a.x + a.w <= b.x + b.w + 1 && a.y + a.h <= b.y + b.h + 1;
const under = (path, root) => path === root || path.startsWith(root + '/');
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/// The dialogs shown (regions of the dialog role that no other dialog holds), bottom first.
export function shownDialogs(objects) {
    const roots = [];
    for (const o of objects) {
        if (o.role === 'dialog' && o.region === o.path && !roots.some((r) => under(o.path, r)))
            roots.push(o.path);
    }
    return roots;
}

/// The root of the dialog an object lies in, or ''.
function dialogOf(path, dialogs) {
    for (const d of dialogs)
        if (under(path, d))
            return d;
    return '';
}

/// Whether a shown clip can give captions (it has a subtitle or cues): only then is CC offered.
export function captionsPossible(objects) {
    return objects.some((o) => o.clip && (o.clip.subtitle || (o.clip.cues && o.clip.cues.length)));
}

/// The layout of one frame. `env`: {width, height} of the layout viewport; `view` {x, y, w, h}, the part the
/// player sees (the visual viewport: above the on-screen keyboard); `safe` {top, right, bottom, left} insets;
/// `caption` the caption text shown now ('' for none); `banner` whether the test banner is up; `measure(text, px,
/// width)` → {w, h} of the text wrapped at `width` (0: on one line); `notice` whether the update notice takes the
/// top strip of the view.
/// Returns {mode, boxes: Map(path → {x, y, w, h, font, hidden}), captions, cc, banner, picture}.
export function layout(objects, env) {
    const mode = chooseMode(env.width, env.height);
    if (env.notice) {
        const strip = Math.min(NOTICE_STRIP, env.view.h);
        env = { ...env, top: strip, view: { ...env.view, y: env.view.y + strip, h: env.view.h - strip } };
    }
    const out = mode === 'canvas' ? canvasLayout(objects, env) : phoneLayout(objects, env, mode);
    out.mode = mode;
    groupBoxes(objects, out.boxes);
    return out;
}

// ---- The canvas, scaled (a desktop browser) ----------------------------------------------------------------------

function canvasLayout(objects, env) {
    const top = env.top || 0;
    const s = Math.min(env.width / CANVAS_W, (env.height - top) / CANVAS_H);
    const ox = (env.width - CANVAS_W * s) / 2;
    const oy = top + (env.height - top - CANVAS_H * s) / 2;
    const map = (r) => ({ x: ox + r.x * s, y: oy + r.y * s, w: r.w * s, h: r.h * s });
    const dialogs = shownDialogs(objects);
    const boxes = new Map();
    for (const o of objects) {
        const box = map(o);
        // Dialogs under the top one are drawn up and to the left of where they are, their full-screen parts
        // (the dimming backdrop) staying put.
        const below = dialogs.length - 1 - dialogs.indexOf(dialogOf(o.path, dialogs));
        if (below > 0 && below < dialogs.length && !covers(o)) {
            box.x -= below * DIALOG_STEP * s;
            box.y -= below * DIALOG_STEP * s;
        }
        if (o.label)
            box.font = o.label.size * s;
        if (o.field)
            box.font = Math.min(40, Math.max(16, o.h * 0.5)) * s;
        boxes.set(o.path, box);
    }

    const bannerH = env.banner ? 56 : 0;
    let captions = null;
    if (env.caption) {
        // In the band below the prompts, or moved up above a shown control (its question, buttons, field) that it
        // would cover, so that it never hides the answer.
        const h = 64;
        let top = CANVAS_H - bannerH - h - 8;
        for (let moved = true; moved && top > 0;) {
            moved = false;
            for (const o of objects) {
                if ((o.button || o.field || o.label) && o.y < top + h && top < o.y + o.h && o.x < 1190 &&
                    90 < o.x + o.w && o.w * o.h < CANVAS_W * CANVAS_H / 2) {
                    top = Math.max(0, o.y - h - 12);
                    moved = true;
                }
            }
        }
        captions = { ...map({ x: 90, y: top, w: 1100, h }), font: 24 * s };
    }

    // CC: in a bottom corner that no control or text takes.
    let cc = null;
    if (captionsPossible(objects)) {
        const taken = objects.filter((o) => (o.button || o.field || o.label) && !covers(o));
        const size = { w: 64, h: 44 };
        const spots = [
            { x: 12, y: CANVAS_H - bannerH - size.h - 12 },
            { x: CANVAS_W - size.w - 12, y: CANVAS_H - bannerH - size.h - 12 },
            { x: 12, y: CANVAS_H / 2 - size.h / 2 },
        ].map((p) => ({ ...p, ...size }));
        const spot = spots.find((p) => !taken.some((o) => overlaps(p, o))) || spots[0];
        cc = map(spot);
    }
    return { boxes, captions, cc, banner: env.banner ? map({ x: 0, y: CANVAS_H - 56, w: CANVAS_W, h: 56 }) : null,
             picture: map({ x: 0, y: 0, w: CANVAS_W, h: CANVAS_H }), scale: s };
}

// ---- Phones: parts by role, objects flowed in rows ----------------------------------------------------------------

/// The items of one part: controls (with the objects under them), texts, images, panels (an image enclosing
/// others) and fills (an image covering the canvas).
function itemsOf(objs) {
    const items = [];
    const controls = [];
    for (const o of objs) {
        const owner = controls.find((c) => under(o.path, c.o.path));
        if (owner) {
            owner.attached.push(o);
            continue;
        }
        if (o.button || o.field) {
            const item = { kind: 'control', o, attached: [] };
            controls.push(item);
            items.push(item);
        } else if (o.image && covers(o) && !o.label) {
            items.push({ kind: 'fill', o });
        } else if (o.label) {
            items.push({ kind: 'text', o });
        } else if (o.image || o.clip) {
            items.push({ kind: 'image', o });
        }
    }
    // An image that encloses other items is the panel behind them (the smallest one that does).
    const flowing = items.filter((i) => i.kind !== 'fill');
    const panels = flowing.filter((i) => i.kind === 'image' &&
                                  flowing.some((j) => j !== i && inside(j.o, i.o) && !inside(i.o, j.o)));
    for (const p of panels) {
        p.kind = 'panel';
        p.children = [];
    }
    const top = [];
    for (const i of flowing) {
        const holders = panels.filter((p) => p !== i && inside(i.o, p.o) && !inside(p.o, i.o));
        holders.sort((a, b) => a.o.w * a.o.h - b.o.w * b.o.h);
        if (holders.length)
            holders[0].children.push(i);
        else
            top.push(i);
    }
    return { top, fills: items.filter((i) => i.kind === 'fill') };
}

function labelOf(item) {
    if (item.o.label)
        return item.o.label;
    for (const a of item.attached || [])
        if (a.label)
            return a.label;
    return null;
}

/// Rows of items in reading order: items whose canvas rectangles overlap vertically (by half the smaller one)
/// share a row, left to right.
function rowsOf(items) {
    const sorted = [...items].sort((a, b) => a.o.y - b.o.y || a.o.x - b.o.x);
    const rows = [];
    for (const item of sorted) {
        const row = rows[rows.length - 1];
        if (row) {
            const top = Math.max(row.top, item.o.y);
            const bottom = Math.min(row.bottom, item.o.y + item.o.h);
            if (bottom - top > 0.5 * Math.min(row.bottom - row.top, item.o.h)) {
                row.items.push(item);
                row.bottom = Math.max(row.bottom, item.o.y + item.o.h);
                continue;
            }
        }
        rows.push({ items: [item], top: item.o.y, bottom: item.o.y + item.o.h });
    }
    for (const row of rows)
        row.items.sort((a, b) => a.o.x - b.o.x);
    return rows;
}

/// Lays out items in a column `width` wide from (x, y); fills `boxes`, returns the height used.
function flow(items, x, y, width, env, boxes) {
    let top = y;
    const rows = rowsOf(items);
    rows.forEach((row, r) => {
        if (r > 0)
            top += GAP;
        const n = row.items.length;
        const w = (width - GAP * (n - 1)) / n;
        const heights = row.items.map((item) => itemHeight(item, w, env));
        const h = Math.max(...heights);
        row.items.forEach((item, i) => {
            const ix = x + i * (w + GAP);
            if (item.kind === 'panel') {
                const inner = flow(item.children, ix + PAD, top + PAD, w - 2 * PAD, env, boxes);
                boxes.set(item.o.path, { x: ix, y: top, w, h: inner + 2 * PAD });
            } else {
                setItem(item, { x: ix, y: top, w, h }, env, boxes);
            }
        });
        top += h;
    });
    return top - y;
}

function itemHeight(item, w, env) {
    if (item.kind === 'panel') {
        const scratch = new Map();
        return flow(item.children, 0, 0, w - 2 * PAD, env, scratch) + 2 * PAD;
    }
    const label = labelOf(item);
    if (item.kind === 'control') {
        if (item.o.field)
            return CONTROL_H;
        const text = label ? env.measure(label.text, phoneFont(label.size), w - 16).h + 16 : 0;
        return Math.max(CONTROL_H, text);
    }
    if (label) {
        const padded = item.o.image ? 8 : 0;
        return env.measure(label.text, phoneFont(label.size), w - 2 * padded).h + 2 * padded;
    }
    return Math.max(4, Math.min(item.o.h, 24));
}

/// The box of an item (and of the objects under a control).
function setItem(item, box, env, boxes) {
    const label = labelOf(item);
    const font = label ? phoneFont(label.size) : undefined;
    boxes.set(item.o.path, { ...box, font: item.o.field ? 18 : font });
    for (const a of item.attached || [])
        boxes.set(a.path, { ...box, font: a.label ? font : undefined });
}

/// The bar: one row of controls, those left of the canvas's middle at the left edge, the others at the right
/// edge, each as wide as its text; the page's own controls (`extra`, e.g. CC) after them.
function barRow(items, x, y, width, env, boxes, extra) {
    const sized = items.map((item) => {
        const label = labelOf(item);
        const font = label ? phoneFont(label.size) : MIN_TEXT;
        const text = label ? env.measure(label.text, font, 0).w : 0;
        const control = item.kind === 'control';
        return { item, w: Math.max(control ? TARGET : 24, Math.ceil(text) + (control ? 20 : 12)), control };
    }).sort((a, b) => a.item.o.x - b.item.o.x);
    const left = sized.filter((s) => s.item.o.x + s.item.o.w / 2 < CANVAS_W / 2);
    const right = sized.filter((s) => !left.includes(s)).concat(extra.map((e) => ({ extra: e, w: e.w })));
    const step = 6;
    let at = x;
    for (const s of left) {
        setItem(s.item, { x: at, y, w: s.w, h: TARGET }, env, boxes);
        at += s.w + step;
    }
    const rightWidth = right.reduce((sum, s) => sum + s.w, 0) + step * Math.max(0, right.length - 1);
    let end = Math.max(at, x + width - rightWidth);
    for (const s of right) {
        const box = { x: end, y, w: s.w, h: TARGET };
        if (s.extra)
            s.extra.box = box;
        else
            setItem(s.item, box, env, boxes);
        end += s.w + step;
    }
    return { h: TARGET, leftEnd: at - step, rightStart: x + width - rightWidth };
}

/// The clip's text band of the 1280x720 canvas (docs/ARCHITECTURE.md "Screen bands"): the clips draw their lines
/// between these rows, and a sideways phone lays nothing over them.
export const TEXT_BAND = { top: 144, bottom: 492 };

function phoneLayout(objects, env, mode) {
    const safe = env.safe;
    const V = {
        x: env.view.x + safe.left,
        y: env.view.y + safe.top,
        w: Math.max(0, env.view.w - safe.left - safe.right),
        h: Math.max(0, env.view.h - safe.top - safe.bottom),
    };
    const screen = { x: 0, y: 0, w: env.width, h: env.height };
    const boxes = new Map();
    const dialogs = shownDialogs(objects);

    // Parts by role; a dialog's parts are its own.
    const parts = { picture: [], backdrop: [], bar: [], hint: [], prompt: [], content: [] };
    const dialogParts = new Map(dialogs.map((d) => [d, []]));
    for (const o of objects) {
        const dialog = dialogOf(o.path, dialogs);
        if (o.role === 'backdrop')
            parts.backdrop.push(o);
        else if (dialog)
            dialogParts.get(dialog).push(o);
        else
            (parts[o.role] || parts.content).push(o);
    }
    for (const o of parts.backdrop)
        boxes.set(o.path, { ...screen });

    const bannerH = env.banner ? TARGET : 0;
    const bottom = V.y + V.h - bannerH;
    const bar = itemsOf(parts.bar).top;
    const hint = itemsOf(parts.hint);
    const prompt = itemsOf(parts.prompt);
    const content = itemsOf(parts.content);
    const hasPicture = parts.picture.length > 0;
    const ccShown = captionsPossible(objects);
    const cc = ccShown ? { w: 56, box: null } : null;

    const promptW = mode === 'tall' ? V.w - 16 : Math.min(V.w - 16, 600);
    const promptH = prompt.top.length ? flow(prompt.top, 0, 0, promptW, env, new Map()) : 0;
    const hintW = mode === 'tall' ? V.w - 16 : Math.min(V.w - 16, 560);
    const hintH = hint.top.length ? flow(hint.top, 0, 0, hintW, env, new Map()) : 0;
    const captionW = mode === 'tall' ? V.w - 16 : Math.min(V.w - 16, 720);
    const barH = bar.length || (cc && hasPicture) ? TARGET : 0;
    // The captions' band: as tall as the longest sentence of the clips on screen needs, so that the parts below
    // do not move from one sentence to the next. Upright, under a bar, as tall as the longest sentence of any clip
    // (env.sentences, every caption of the media) and there with captions off too: the bar keeps one place on
    // every screen of a game.
    let captionH = 0;
    const upright = mode === 'tall';
    const sentences = [];
    if (ccShown && env.captionsOn !== false || upright && barH && hasPicture) {
        for (const o of objects) {
            if (!o.clip)
                continue;
            // A clip with cues shows one sentence at a time; one without shows its whole subtitle.
            const cues = o.clip.cues || [];
            sentences.push(...(cues.length ? cues.map((c) => c.text) : (o.clip.subtitle ? [o.clip.subtitle] : [])));
        }
        if (upright && barH && hasPicture)
            sentences.push(...(env.sentences || []));
    }
    for (const t of sentences)
        captionH = Math.max(captionH, env.measure(t, CAPTION_TEXT, captionW - 16).h + 12);

    let picture = null;
    let captions = null;
    let lines = null;
    const place = (items, x, y, w) => flow(items, x, y, w, env, boxes);
    if (mode === 'tall') {
        // Top down: picture, captions, bar; the hint and the prompt at the foot. A short view (the on-screen
        // keyboard is up) shrinks the picture so that all of it fits.
        const below = (captionH ? captionH + GAP : 0) + (barH ? barH + GAP : 0) + (hintH ? hintH + GAP : 0) +
            (promptH ? promptH + GAP : 0);
        if (hasPicture) {
            let w = V.w;
            let h = w * 9 / 16;
            if (h + below > V.h) {
                h = Math.max(0, V.h - below);
                w = h * 16 / 9;
            }
            picture = { x: V.x + (V.w - w) / 2, y: V.y, w, h };
        }
        let y = picture ? picture.y + picture.h + GAP : V.y + GAP;
        if (captionH) {
            if (ccShown && env.captionsOn !== false)
                captions = { x: V.x + 8, y, w: captionW, h: captionH };
            y += captionH + GAP;
        }
        if (barH) {
            barRow(bar, V.x + 8, y, V.w - 16, env, boxes, cc ? [cc] : []);
            y += barH + GAP;
        }
        const free = y;
        // The prompt at the foot of the view, where a thumb reaches (and just above the keyboard while it is up),
        // the hint over it: the room left between the bar and them is the slack, so nothing moves when the hint
        // comes and goes.
        let foot = bottom;
        if (promptH) {
            foot = Math.max(y, foot - GAP - promptH);
            place(prompt.top, V.x + 8, foot, promptW);
        }
        if (hintH) {
            foot = Math.max(y, foot - GAP - hintH);
            place(hint.top, V.x + 8, foot, hintW);
        }
        if (content.top.length) {
            // The screen's own content (the menu, the launch's Play): in the middle of what is left.
            const w = Math.min(V.w - 32, 480);
            const h = fitted(content.top, w, foot - y - GAP, env);
            place(content.top, V.x + (V.w - w) / 2, y + Math.max(0, (foot - y - h) / 2), w);
            textScale = 1;
        } else if (picture && foot - free - 2 * GAP >= TEXT_LINE) {
            // The free band between the bar and the prompt: the clip's own lines, as text (the picture's are a
            // few pixels high on a phone held upright).
            lines = { x: V.x + 8, y: free + GAP, w: V.w - 16, h: foot - free - 2 * GAP, font: CAPTION_TEXT };
        }
    } else {
        // Sideways: the picture as tall as the view; the bar along the top, the prompt along the bottom (above
        // the keyboard), the captions above it, the hint at the top between the bar's ends (under the bar where
        // they are too close). None of them lies over the clip's text band: where they would, the picture is made
        // smaller and placed so that the band lies between them.
        let top = V.y + 4;
        let reserved = V.y; // the lowest row taken at the top
        let ends = null;
        if (barH) {
            ends = barRow(bar, V.x + 8, top, V.w - 16, env, boxes, cc ? [cc] : []);
            top += barH + GAP;
            reserved = V.y + 4 + barH;
        }
        let low = bottom - 4;
        let promptTop = low;
        if (promptH) {
            promptTop = Math.max(top, low - promptH);
            low = promptTop - GAP;
        }
        if (hintH) {
            const between = ends ? ends.rightStart - ends.leftEnd - 2 * GAP : 0;
            const w = Math.min(hintW, between);
            if (w >= 320) {
                const h = place(hint.top, ends.leftEnd + GAP + (between - w) / 2, V.y + 4, w);
                reserved = Math.max(reserved, V.y + 4 + h);
            } else {
                place(hint.top, V.x + (V.w - hintW) / 2, top, hintW);
                reserved = top + hintH;
            }
        }
        const full = Math.min(V.w / CANVAS_W, V.h / CANVAS_H);
        if (hasPicture) {
            let s = full;
            const bandH = TEXT_BAND.bottom - TEXT_BAND.top;
            if (promptH || hintH) {
                // The band between what the top and the bottom take: [reserved + GAP, promptTop - GAP].
                const fits = Math.min(s, (promptTop - reserved - 2 * GAP) / bandH,
                                      (promptTop - GAP - V.y) / TEXT_BAND.bottom,
                                      (V.y + V.h - reserved - GAP) / (CANVAS_H - TEXT_BAND.top));
                // With the keyboard up there is no such room: the prompt goes over the picture, as it must be seen.
                if (fits >= full / 2)
                    s = fits;
            }
            const h = CANVAS_H * s;
            const lo = Math.max(V.y, s < full ? reserved + GAP - TEXT_BAND.top * s : V.y);
            const hi = Math.min(V.y + V.h - h, s < full ? promptTop - GAP - TEXT_BAND.bottom * s : V.y + V.h - h);
            const y0 = Math.min(Math.max(V.y + (V.h - h) / 2, lo), Math.max(lo, hi));
            picture = { x: V.x + (V.w - CANVAS_W * s) / 2, y: y0, w: CANVAS_W * s, h };
        }
        const centre = picture ? picture.x + picture.w / 2 : V.x + V.w / 2;
        if (promptH)
            place(prompt.top, centre - promptW / 2, promptTop, promptW);
        if (captionH && low - captionH >= top) {
            captions = { x: centre - captionW / 2, y: low - captionH, w: captionW, h: captionH };
            low -= captionH + GAP;
        }
        if (content.top.length) {
            const cw = Math.min(V.w - 32, 440);
            const ch = fitted(content.top, cw, low - top - 2 * GAP, env);
            // Over a picture (the launch title), at its foot; otherwise in the middle.
            const y = picture ? Math.max(top, low - ch) : top + Math.max(0, (low - top - ch) / 2);
            place(content.top, V.x + (V.w - cw) / 2, y, cw);
            textScale = 1;
        }
    }
    if (picture) {
        const s = picture.w / CANVAS_W;
        for (const o of parts.picture)
            boxes.set(o.path, { x: picture.x + o.x * s, y: picture.y + o.y * s, w: o.w * s, h: o.h * s });
    }
    for (const i of content.fills.concat(hint.fills, prompt.fills))
        boxes.set(i.o.path, { ...screen });

    // Dialogs: their full-screen parts fill the screen, the rest is a card in the middle of the view; each
    // dialog under the top one up and to the left of it, the whole stack inside the view.
    const stack = (dialogs.length - 1) * PHONE_DIALOG_STEP;
    dialogs.forEach((d, index) => {
        const { top: card, fills } = itemsOf(dialogParts.get(d));
        for (const f of fills)
            boxes.set(f.o.path, { ...screen });
        const w = Math.min(V.w - 32 - stack, 480);
        const h = flow(card, 0, 0, w, env, new Map());
        const offset = index * PHONE_DIALOG_STEP;
        place(card, V.x + (V.w - w - stack) / 2 + offset, V.y + Math.max(0, (V.h - h - stack) / 2) + offset, w);
    });

    // Objects that draw nothing of their own and that no part placed sit at their group's place (below).
    const ccBox = cc && cc.box ? cc.box : (cc ? { x: V.x + 8, y: bottom - TARGET - 8, w: 56, h: TARGET } : null);
    return { boxes, captions: captions ? { ...captions, font: CAPTION_TEXT } : null, cc: ccBox, lines,
             banner: env.banner ? { x: 0, y: V.y + V.h - bannerH, w: env.width, h: bannerH } : null, picture };
}

/// Objects that no part placed (groups that draw nothing): the box around what under them was placed, so that
/// they are where their contents are; empty when nothing under them is.
function groupBoxes(objects, boxes) {
    for (let i = objects.length - 1; i >= 0; i--) {
        const o = objects[i];
        if (boxes.has(o.path))
            continue;
        let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (const [path, b] of boxes) {
            if (!path.startsWith(o.path + '/') || b.hidden)
                continue;
            x0 = Math.min(x0, b.x);
            y0 = Math.min(y0, b.y);
            x1 = Math.max(x1, b.x + b.w);
            y1 = Math.max(y1, b.y + b.h);
        }
        boxes.set(o.path, x0 === Infinity ? { x: 0, y: 0, w: 0, h: 0, hidden: true }
                                           : { x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
    }
}
