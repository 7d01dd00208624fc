// The streaming benchmark in Chromium: a 64 KB reply in 2,000 pieces shown
// by the chat view's streaming path and by the full-render path it
// replaced, in the same page and the same run. Prints the total time, the
// cost of the last 200 pieces against the first 200, and the ratios.
// A benchmark, not a test: nothing fails on time.
import { chromium } from 'playwright-core';
import { renderMessageText } from '../../ui/src/render.js';
import { codeReply, cutIntoPieces, sampleReply } from './sample-reply.js';
import { startFileServer } from './file-server.js';

const REPLY_SIZE = 64 * 1024;
const PIECE_COUNT = 2000;
const EDGE = 200;
// The full-render path takes minutes for one reply, so it runs once; the
// streaming path runs a few times and its median is reported.
const ROUNDS = { full: 1, incremental: 3 };
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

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

// STREAMING_SAMPLE=code streams one long code block instead of a mixed reply.
const reply = process.env.STREAMING_SAMPLE === 'code' ? codeReply(REPLY_SIZE) : sampleReply(REPLY_SIZE);
const pieces = cutIntoPieces(reply, PIECE_COUNT);
const server = await startFileServer();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${server.origin}/bench/streaming/page/index.html`);
  await page.waitForFunction(() => window.streamingPageReady === true);

  // Both paths must show the same thing, or the comparison means nothing.
  const reference = await page.evaluate((html) => {
    const holder = document.createElement('div');
    holder.innerHTML = html;
    return holder.innerHTML;
  }, renderMessageText(reply));

  const results = { full: [], incremental: [] };
  const warmUp = pieces.slice(0, 300);
  await page.evaluate(([p]) => window.runStreaming('full', p), [warmUp]);
  await page.evaluate(([p]) => window.runStreaming('incremental', p), [warmUp]);
  for (const path of ['incremental', 'full']) {
    for (let round = 0; round < ROUNDS[path]; round += 1) {
      const { times, html } = await page.evaluate(([name, p]) => window.runStreaming(name, p), [path, pieces]);
      if (html !== reference) throw new Error(`the ${path} path showed different HTML`);
      results[path].push(summarise(times));
    }
  }

  const report = (path) => {
    const runs = results[path];
    return {
      total: median(runs.map((run) => run.total)),
      first: median(runs.map((run) => run.first)),
      last: median(runs.map((run) => run.last)),
    };
  };
  const full = report('full');
  const incremental = report('incremental');
  const version = browser.version();
  console.log(`Streaming ${reply.length} characters in ${PIECE_COUNT} pieces, Chromium ${version}, full render once, incremental median of ${ROUNDS.incremental}`);
  for (const [name, r] of [['full render', full], ['incremental', incremental]]) {
    console.log(`  ${name.padEnd(12)} total ${r.total.toFixed(1).padStart(8)} ms   first ${EDGE} ${r.first.toFixed(1).padStart(7)} ms   `
      + `last ${EDGE} ${r.last.toFixed(1).padStart(7)} ms   last/first ${(r.last / r.first).toFixed(2)}x`);
  }
  console.log(`  total time, full render / incremental: ${(full.total / incremental.total).toFixed(1)}x (goal >= 10x)`);
  console.log(`  incremental last ${EDGE} / first ${EDGE} pieces:  ${(incremental.last / incremental.first).toFixed(2)}x (goal <= 2x)`);
} finally {
  await browser.close();
  await server.close();
}
