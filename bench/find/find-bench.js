// The find benchmark: a conversation of 2,000 messages shown in the real chat
// view, and queries typed into its find bar letter by letter, in Chromium
// and then in WebKitGTK in the same run. Prints, per engine, the median and
// the worst time of a keystroke (input event to highlights set) against a
// frame (16 ms), the same for a plain indexOf pass over the same text, and
// the ratio of the medians; then each query's keystrokes.
// A benchmark, not a test: nothing fails on time.
//
// FIND_ENGINES=chromium (or webkit) runs one engine only; FIND_OPEN_AT_ONCE=1
// opens the bar as soon as the conversation is shown, before find has read
// any text in idle time.
import { startFileServer } from '../streaming/file-server.js';
import { ENGINES, median } from '../page-in-engines.js';

const PAGE_OPTIONS = new URLSearchParams();
if (process.env.FIND_PROBE) PAGE_OPTIONS.set('probe', '');
if (process.env.FIND_OPEN_AT_ONCE) PAGE_OPTIONS.set('open', 'at-once');
const PAGE = `/bench/find/page/index.html?${PAGE_OPTIONS}`;
const FRAME_MS = 16;
const TIMEOUT_SECONDS = 600;

const ms = (value) => `${value.toFixed(2).padStart(7)} ms`;

function printReport(engine, report) {
  if (report.error) throw new Error(`the page failed in ${engine}: ${report.error}`);
  const keystrokes = report.queries.flatMap((query) => query.keystrokes);
  const find = keystrokes.map((keystroke) => keystroke.ms);
  const baseline = keystrokes.map((keystroke) => keystroke.baselineMs);
  const worst = keystrokes.reduce((slowest, keystroke) => (keystroke.ms > slowest.ms ? keystroke : slowest));
  console.log(`Find in ${report.messages} messages (${report.characters} characters shown), ${engine}; `
    + `the conversation took ${report.showMs.toFixed(0)} ms to show, opening find (reading its text) ${report.openMs.toFixed(1)} ms`);
  console.log(`  find keystroke   median ${ms(median(find))}   worst ${ms(worst.ms)} ("${worst.value}")   `
    + `over a frame (${FRAME_MS} ms): ${find.filter((time) => time > FRAME_MS).length} of ${find.length}`);
  console.log(`  indexOf pass     median ${ms(median(baseline))}   worst ${ms(Math.max(...baseline))}`);
  console.log(`  find / indexOf, medians: ${(median(find) / median(baseline)).toFixed(1)}x`);
  for (const { query, keystrokes: typed } of report.queries) {
    if (process.env.FIND_PROBE) console.log(`  layout: ${typed.map((keystroke) => keystroke.layoutMs.toFixed(1)).join(' ')}`);
    console.log(`  "${query}": ${typed.map((keystroke) => keystroke.ms.toFixed(1)).join(' ')} ms; `
      + `last count "${typed.at(-1).count}", indexOf found ${typed.at(-1).baselineFound}`);
  }
}

const engines = (process.env.FIND_ENGINES ?? 'chromium,webkit').split(',').map((name) => name.trim());
for (const name of engines) {
  if (!ENGINES[name]) throw new Error(`unknown engine ${name} in FIND_ENGINES (chromium, webkit)`);
}
const server = await startFileServer({ folders: [['/bench/find/', 'bench/find/']], fonts: true });
try {
  for (const name of engines) {
    const { engine, report } = await ENGINES[name](`${server.origin}${PAGE}`, { reportName: 'findReport', timeoutSeconds: TIMEOUT_SECONDS });
    printReport(engine, report);
  }
} finally {
  await server.close();
}
