// Lighthouse 12.2.3 (tests/web/package.json pins it) on the built page, as a phone sees it (Lighthouse's mobile
// defaults: a mid-range phone's screen, four times slower CPU, a slow 4G link simulated), in Debian's Chromium.
// Prints each category's score against its target, and what keeps a score under 100; exits 1 when a target is
// missed. Scores vary a little with how busy the machine is: Performance most.
// Usage: node tests/web/lighthouse.mjs PAGE_DIR [REPORT.json]      (PAGE_DIR: build/web from tools/web.sh)
import { writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import lighthouse from 'lighthouse';
import { chromium } from 'playwright-core';
import { chromiumPath, freePort, startServer } from './support.mjs';

const [pageDir, reportFile] = process.argv.slice(2);
if (!pageDir || !existsSync(path.join(pageDir, 'index.html'))) {
    console.error('usage: node lighthouse.mjs PAGE_DIR [REPORT.json]   (PAGE_DIR holds index.html: tools/web.sh --build-only)');
    process.exit(2);
}
const TARGETS = { performance: 98, accessibility: 100, 'best-practices': 100, seo: 100 };

const port = await freePort();
const server = await startServer(pageDir, port);
const debugPort = await freePort();
const browser = await chromium.launch({ executablePath: chromiumPath, args: [`--remote-debugging-port=${debugPort}`] });
let missed = 0;
try {
    const result = await lighthouse(`http://127.0.0.1:${port}/`, {
        port: debugPort,
        output: 'json',
        logLevel: 'error',
        onlyCategories: Object.keys(TARGETS),
    });
    const lhr = result.lhr;
    if (reportFile)
        writeFileSync(reportFile, result.report);
    console.log(`Lighthouse ${lhr.lighthouseVersion}, ${lhr.configSettings.formFactor}, ${lhr.environment.hostUserAgent}`);
    for (const [id, target] of Object.entries(TARGETS)) {
        const category = lhr.categories[id];
        const score = Math.round(category.score * 100);
        const met = score >= target;
        missed += met ? 0 : 1;
        console.log(`${category.title.padEnd(16)} ${String(score).padStart(3)}  (target ${target}: ${met ? 'met' : 'MISSED'})`);
        for (const ref of category.auditRefs) {
            const audit = lhr.audits[ref.id];
            if (ref.weight > 0 && audit.score !== null && audit.score < 1)
                console.log(`    ${audit.title}${audit.displayValue ? ': ' + audit.displayValue : ''} (${audit.score})`);
        }
    }
    for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift',
                      'speed-index']) {
        const audit = lhr.audits[id];
        if (audit)
            console.log(`  ${audit.title}: ${audit.displayValue}`);
    }
} finally {
    await browser.close();
    await server.stop();
}
process.exit(missed ? 1 : 0);
