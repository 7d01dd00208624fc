// The open benchmark: conversations of 50, 500, 2,000 and 5,000 messages
// opened in the real chat view, against the full rendering the message list
// did before it kept a window, in Chromium and then in WebKitGTK in the
// same run; then a scroll from the end of the longest to its first message,
// a screen a frame. Prints, per engine and size, the median time from the
// messages handed to the view to the next frame, the elements in the
// message area, the ratios the goals are stated in, and the scroll's
// slowest frames, beside those of the same scroll over a whole rendering
// laid out beforehand (the engine drawing a new screen a frame, nothing
// else).
// A benchmark, not a test: nothing fails on time.
//
// OPEN_ENGINES=chromium (or webkit) runs one engine only; OPEN_SIZES and
// OPEN_ROUNDS change the sizes (comma-separated) and the rounds per size,
// OPEN_SCROLL the messages scrolled through (the largest size),
// OPEN_WHOLE_SCROLL those of the baseline scroll (500).
import { startFileServer } from '../streaming/file-server.js';
import { ENGINES, median } from '../page-in-engines.js';

const QUERY = new URLSearchParams({
  sizes: process.env.OPEN_SIZES ?? '50,500,2000,5000',
  rounds: process.env.OPEN_ROUNDS ?? '3',
  ...(process.env.OPEN_SCROLL ? { scroll: process.env.OPEN_SCROLL } : {}),
  ...(process.env.OPEN_WHOLE_SCROLL ? { 'whole-scroll': process.env.OPEN_WHOLE_SCROLL } : {}),
});
const PAGE = `/bench/open/page/index.html?${QUERY}`;
const SLOW_FRAME_MS = 50;
const TIMEOUT_SECONDS = 1200;

const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

// A scroll's frames, and when each of those over SLOW_FRAME_MS began: a
// slow frame that comes back at a fixed period is the engine's own timer.
function framesSummary({ frames, began }) {
  const worst = [...frames].sort((a, b) => b - a).slice(0, 5).map((frame) => frame.toFixed(0)).join(', ');
  const slow = frames.flatMap((frame, index) => (frame > SLOW_FRAME_MS ? [{ at: began[index], ms: frame }] : []));
  const when = slow.map((frame) => `${frame.at.toFixed(1)} s (${frame.ms.toFixed(0)} ms)`).join(', ');
  return `${frames.length} frames, median ${ms(median(frames))}, slowest ${worst} ms, `
    + `over ${SLOW_FRAME_MS} ms: ${slow.length}${when ? ` (at ${when})` : ''}`;
}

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
  const { messages, whole } = report.scroll;
  console.log(`  scroll from the end of ${messages} messages to the first: ${framesSummary(report.scroll)}`);
  console.log(`  the same over the whole rendering of ${whole.messages}, laid out before: ${framesSummary(whole)}`);
  console.log(`  a frame with nothing changed: median ${ms(median(report.scroll.idle))}; `
    + `scrolled a quarter screen within the window: median ${ms(median(report.scroll.within))}, `
    + `slowest ${ms(Math.max(...report.scroll.within))}`);
  return medians;
}

const engines = (process.env.OPEN_ENGINES ?? 'chromium,webkit').split(',').map((name) => name.trim());
for (const name of engines) {
  if (!ENGINES[name]) throw new Error(`unknown engine ${name} in OPEN_ENGINES (chromium, webkit)`);
}
const server = await startFileServer({ folders: [['/bench/open/', 'bench/open/'], ['/bench/find/', 'bench/find/']], fonts: true });
const results = {};
try {
  for (const name of engines) {
    const { engine, report } = await ENGINES[name](`${server.origin}${PAGE}`, { reportName: 'openReport', timeoutSeconds: TIMEOUT_SECONDS });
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
