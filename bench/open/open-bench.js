// The open benchmark: conversations of 50, 500, 2,000 and 5,000 messages
// opened in the real chat view, against the full rendering the message list
// did before it kept a window, in Chromium and then in WebKitGTK in the
// same run; then a scroll from the end of the longest to its first message,
// a screen a frame. Prints, per engine and size, the median time from the
// messages handed to the view to the next frame, the elements in the
// message area, the ratios the goals are stated in, and the scroll's
// slowest frames.
// A benchmark, not a test: nothing fails on time.
//
// OPEN_ENGINES=chromium (or webkit) runs one engine only; OPEN_SIZES and
// OPEN_ROUNDS change the sizes (comma-separated) and the rounds per size,
// OPEN_SCROLL the messages scrolled through (the largest size).
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { startFileServer } from '../streaming/file-server.js';
import { startWebKitPages } from '../../tests/webkit/page-runner.mjs';

const QUERY = new URLSearchParams({
  sizes: process.env.OPEN_SIZES ?? '50,500,2000,5000',
  rounds: process.env.OPEN_ROUNDS ?? '3',
  ...(process.env.OPEN_SCROLL ? { scroll: process.env.OPEN_SCROLL } : {}),
});
const PAGE = `/bench/open/page/index.html?${QUERY}`;
const SLOW_FRAME_MS = 50;
const TIMEOUT_SECONDS = 1200;
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function inChromium(origin) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage({ viewport: { width: 1040, height: 720 } });
    await page.goto(`${origin}${PAGE}`);
    await page.waitForFunction(() => window.openReport !== undefined, null, {
      timeout: TIMEOUT_SECONDS * 1000,
      polling: 1000,
    });
    return { engine: `Chromium ${browser.version()}`, report: await page.evaluate(() => window.openReport) };
  } finally {
    await browser.close();
  }
}

function webkitVersion() {
  try {
    return execFileSync('pkg-config', ['--modversion', 'webkitgtk-6.0'], { encoding: 'utf8' }).trim();
  } catch {
    return 'version unknown';
  }
}

async function inWebKit(origin) {
  const pages = await startWebKitPages();
  try {
    return { engine: `WebKitGTK ${webkitVersion()}`, report: await pages.run(`${origin}${PAGE}`, { timeoutSeconds: TIMEOUT_SECONDS }) };
  } finally {
    await pages.close();
  }
}

const ENGINES = { chromium: inChromium, webkit: inWebKit };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

// Per size: the medians of both ways, in milliseconds.
function printReport(engine, report) {
  if (report.error) throw new Error(`the page failed in ${engine}: ${report.error}`);
  console.log(`Opening a conversation, ${engine} (median of ${report.sizes[0].windowed.length})`);
  const medians = {};
  for (const { size, windowed, whole } of report.sizes) {
    medians[size] = { windowed: median(windowed.map((run) => run.ms)), whole: median(whole.map((run) => run.ms)) };
    console.log(`  ${String(size).padStart(5)} messages   windowed ${ms(medians[size].windowed)} `
      + `(${windowed[0].inDocument} messages, ${windowed[0].elements} elements)   `
      + `whole ${ms(medians[size].whole)} (${whole[0].elements} elements)   `
      + `whole / windowed ${(medians[size].whole / medians[size].windowed).toFixed(1)}x`);
  }
  const sizes = Object.keys(medians).map(Number).sort((a, b) => a - b);
  const [smallest, largest] = [sizes[0], sizes.at(-1)];
  console.log(`  windowed ${largest} / windowed ${smallest}: `
    + `${(medians[largest].windowed / medians[smallest].windowed).toFixed(2)}x (goal ≤ 1.5x)`);
  const { frames, messages } = report.scroll;
  const slow = frames.filter((frame) => frame > SLOW_FRAME_MS).length;
  const worst = [...frames].sort((a, b) => b - a).slice(0, 5).map((frame) => frame.toFixed(0)).join(', ');
  console.log(`  scroll from the end of ${messages} messages to the first: ${frames.length} frames, `
    + `median ${ms(median(frames))}, slowest ${worst} ms, over ${SLOW_FRAME_MS} ms: ${slow}`);
  console.log(`  a frame with nothing changed: median ${ms(median(report.scroll.idle))}; `
    + `scrolled a quarter screen within the window: median ${ms(median(report.scroll.within))}, `
    + `slowest ${ms(Math.max(...report.scroll.within))}`);
  return medians;
}

const engines = (process.env.OPEN_ENGINES ?? 'chromium,webkit').split(',').map((name) => name.trim());
for (const name of engines) {
  if (!ENGINES[name]) throw new Error(`unknown engine ${name} in OPEN_ENGINES (chromium, webkit)`);
}
const server = await startFileServer({ folders: [['/bench/open/', 'bench/open/'], ['/bench/find/', 'bench/find/']] });
const results = {};
try {
  for (const name of engines) {
    const { engine, report } = await ENGINES[name](server.origin);
    results[name] = printReport(engine, report);
  }
} finally {
  await server.close();
}
if (results.chromium && results.webkit) {
  const largest = Math.max(...Object.keys(results.webkit).map(Number));
  console.log(`windowed in WebKitGTK / whole in Chromium, ${largest} messages: `
    + `${(results.webkit[largest].windowed / results.chromium[largest].whole).toFixed(2)}x (goal ≤ 1x)`);
}
