// The streaming benchmark: a 64 KB reply in 2,000 pieces shown by the chat
// view's streaming path and by the full-render path it replaced, in the
// same page and the same run, in Chromium and in WebKitGTK one after the
// other. Prints, for each engine, the total time, the cost of the last 200
// pieces against the first 200, and the ratios.
// A benchmark, not a test: nothing fails on time.
//
// STREAMING_SAMPLE=code streams one long code block instead of a mixed
// reply; STREAMING_ENGINES=chromium (or webkit) runs one engine only.
import { renderMessageText } from '../../ui/src/markdown/render.js';
import { codeReply, cutIntoPieces, sampleReply } from './sample-reply.js';
import { startFileServer } from './file-server.js';
import { measureInChromium } from './streaming-chromium.js';
import { measureInWebKit } from './streaming-webkit.js';

const REPLY_SIZE = 64 * 1024;
const PIECE_COUNT = 2000;
const EDGE = 200;
const WARM_UP = 300;
// The full-render path takes minutes for one reply, so it runs once; the
// streaming path runs a few times and its median is reported.
const ROUNDS = { full: 1, incremental: 3 };
const ENGINES = { chromium: measureInChromium, webkit: measureInWebKit };

function sum(values) {
  return values.reduce((total, value) => total + value, 0);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function summarise(times) {
  return {
    total: sum(times),
    first: sum(times.slice(0, EDGE)),
    last: sum(times.slice(-EDGE)),
  };
}

function report(runs, path) {
  const summaries = runs.filter((run) => run.path === path).map((run) => summarise(run.times));
  return {
    total: median(summaries.map((run) => run.total)),
    first: median(summaries.map((run) => run.first)),
    last: median(summaries.map((run) => run.last)),
  };
}

function printReport(engine, runs, replyLength) {
  const full = report(runs, 'full');
  const incremental = report(runs, 'incremental');
  console.log(`Streaming ${replyLength} characters in ${PIECE_COUNT} pieces, ${engine}, full render once, incremental median of ${ROUNDS.incremental}`);
  for (const [name, r] of [['full render', full], ['incremental', incremental]]) {
    console.log(`  ${name.padEnd(12)} total ${r.total.toFixed(1).padStart(8)} ms   first ${EDGE} ${r.first.toFixed(1).padStart(7)} ms   `
      + `last ${EDGE} ${r.last.toFixed(1).padStart(7)} ms   last/first ${(r.last / r.first).toFixed(2)}x`);
  }
  console.log(`  total time, full render / incremental: ${(full.total / incremental.total).toFixed(1)}x (goal >= 10x)`);
  console.log(`  incremental last ${EDGE} / first ${EDGE} pieces:  ${(incremental.last / incremental.first).toFixed(2)}x (goal <= 1.5x)`);
}

const sample = process.env.STREAMING_SAMPLE === 'code' ? 'code' : 'mixed';
const reply = sample === 'code' ? codeReply(REPLY_SIZE) : sampleReply(REPLY_SIZE);
const engines = (process.env.STREAMING_ENGINES ?? 'chromium,webkit').split(',').map((name) => name.trim());
for (const name of engines) {
  if (!ENGINES[name]) throw new Error(`unknown engine ${name} in STREAMING_ENGINES (chromium, webkit)`);
}

const plan = {
  sample,
  size: REPLY_SIZE,
  pieces: cutIntoPieces(reply, PIECE_COUNT),
  referenceHtml: renderMessageText(reply),
  warmUp: WARM_UP,
  runs: [...Array(ROUNDS.incremental).fill('incremental'), ...Array(ROUNDS.full).fill('full')],
};
const server = await startFileServer();
try {
  for (const name of engines) {
    const { engine, runs } = await ENGINES[name](server.origin, plan);
    printReport(engine, runs, reply.length);
  }
} finally {
  await server.close();
}
