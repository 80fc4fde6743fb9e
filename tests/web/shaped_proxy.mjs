// A phone's network on loopback: an HTTP proxy in front of a local server that gives every response one shared
// link of `bitsPerSecond` (the bodies of all responses at once share it, a slice each in turn, as TCP flows on
// one link do) after `latencyMs` before each response starts. It counts the bytes it moved, with their times,
// so that a test can say how much went over the link before a moment and in all.
// Used by tests/web/network_test.mjs and bench/web_budgets.mjs; listens on 127.0.0.1 only.
import http from 'node:http';

const TICK_MS = 10;
const SLICE = 1024;

/// Starts the proxy for `origin` (http://127.0.0.1:PORT). Returns {url, bytes(untilMs), log, requests, retarget(origin),
/// close()}: bytes() is what went over the link (headers and bodies) before `untilMs` (epoch milliseconds: a page's
/// performance.timeOrigin + performance.now()), all of it without; `requests` the path of each request as it came;
/// retarget() sends the requests from now on to another server (a new build served in place of the old one, with no
/// moment in between when nothing answers).
/// `hold`: a test's gate, {match: RegExp of paths, after: bytes}: while held, no byte of a matching file past
/// `after` is sent (a stalled download) until release() is called.
export async function startShapedProxy({ origin, bitsPerSecond = 1.6e6, latencyMs = 150, hold = null }) {
    const gate = hold ? { ...hold, held: true } : null;
    let target = new URL(origin);
    const perTick = bitsPerSecond / 8 * TICK_MS / 1000;
    const flows = []; // {chunks: [Buffer], res, done, upstream}
    const moved = []; // [epoch ms, bytes]
    const log = [];   // one line per response: its path, status and bytes
    const requests = [];
    let budget = 0;
    let next = 0;

    const account = (bytes) => moved.push([performance.timeOrigin + performance.now(), bytes]);
    const timer = setInterval(() => {
        budget = Math.min(budget + perTick, perTick * 4); // a link that was idle has no bytes stored up
        while (budget >= 1 && flows.length) {
            // Round robin: one slice of the next flow that has bytes waiting.
            let served = false;
            for (let i = 0; i < flows.length && budget >= 1; i++) {
                const flow = flows[(next + i) % flows.length];
                if (!flow.chunks.length)
                    continue;
                let chunk = flow.chunks[0];
                let take = Math.min(SLICE, chunk.length, Math.floor(budget));
                if (flow.gated && gate.held)
                    take = Math.min(take, Math.max(0, gate.after - flow.offset - flow.sent));
                if (take < 1 && flow.gated && gate.held)
                    continue;
                if (take < 1)
                    break;
                const part = chunk.subarray(0, take);
                chunk = chunk.subarray(take);
                if (chunk.length)
                    flow.chunks[0] = chunk;
                else
                    flow.chunks.shift();
                budget -= take;
                account(take);
                flow.sent += take;
                if (!flow.res.destroyed)
                    flow.res.write(part);
                served = true;
                next = (next + i + 1) % flows.length;
                break;
            }
            if (!served)
                break;
        }
        for (let i = flows.length - 1; i >= 0; i--) {
            const flow = flows[i];
            if (!flow.chunks.length) {
                if (flow.ended) {
                    flows.splice(i, 1);
                    log.push(`${flow.status} ${flow.path} ${flow.sent} bytes`);
                    if (!flow.res.destroyed)
                        flow.res.end();
                } else if (flow.upstream.isPaused()) {
                    flow.upstream.resume(); // room for more
                }
            }
        }
    }, TICK_MS);

    const server = http.createServer((req, res) => {
        const started = performance.now();
        requests.push(req.url);
        setTimeout(() => {
            const upstreamReq = http.request({ host: target.hostname, port: target.port, method: req.method,
                                               path: req.url, headers: { ...req.headers, host: target.host } },
            (upstream) => {
                const headerBytes = Object.entries(upstream.headers)
                    .reduce((n, [k, v]) => n + k.length + String(v).length + 4, 20);
                account(headerBytes);
                res.writeHead(upstream.statusCode, upstream.headers);
                const range = /^bytes (\d+)-/.exec(upstream.headers['content-range'] || '');
                const flow = { chunks: [], res, ended: false, upstream, sent: 0, status: upstream.statusCode,
                               path: req.url, started, offset: range ? Number(range[1]) : 0,
                               gated: Boolean(gate && gate.match.test(req.url)) };
                flows.push(flow);
                upstream.on('data', (chunk) => {
                    flow.chunks.push(chunk);
                    if (flow.chunks.length > 16)
                        upstream.pause(); // the link is slower than loopback: hold the source back
                });
                upstream.on('end', () => { flow.ended = true; });
                upstream.on('error', () => { flow.ended = true; });
                res.on('close', () => {
                    // The browser let go (a media element moving on): nothing more is sent for it.
                    if (!flow.ended) {
                        flow.chunks = [];
                        flow.ended = true;
                        upstream.destroy();
                    }
                });
            });
            upstreamReq.on('error', () => { if (!res.headersSent) res.writeHead(502); res.end(); });
            req.pipe(upstreamReq);
        }, latencyMs);
    });
    server.keepAliveTimeout = 30000;
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}`,
        log,
        requests,
        retarget(to) {
            target = new URL(to);
        },
        bytes(untilMs = Infinity) {
            let n = 0;
            for (const [t, b] of moved)
                if (t <= untilMs)
                    n += b;
            return n;
        },
        /// Lets the held file go on.
        release() {
            if (gate)
                gate.held = false;
        },
        close() {
            clearInterval(timer);
            server.closeAllConnections?.();
            return new Promise((resolve) => server.close(() => resolve()));
        },
    };
}
