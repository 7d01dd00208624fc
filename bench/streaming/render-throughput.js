// Renderer throughput on one 1 MB Markdown text: the chat's renderer
// against marked and markdown-it, measured in the same run. Prints MB/s for
// each and the ratios. A benchmark, not a test: nothing fails on time.
import { performance } from 'node:perf_hooks';
import { marked } from 'marked';
import MarkdownIt from 'markdown-it';
import { renderMessageText } from '../../ui/src/markdown/render.js';
import { sampleReply } from './sample-reply.js';

const TEXT_SIZE = 1024 * 1024;
const WARM_UP_ROUNDS = 3;
const TIMED_ROUNDS = 9;

const markdownIt = new MarkdownIt();
const renderers = [
  ['renderMessageText', (text) => renderMessageText(text)],
  ['marked', (text) => marked.parse(text)],
  ['markdown-it', (text) => markdownIt.render(text)],
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const text = sampleReply(TEXT_SIZE);
const times = new Map(renderers.map(([name]) => [name, []]));
let sink = 0;

for (let round = 0; round < WARM_UP_ROUNDS + TIMED_ROUNDS; round += 1) {
  // Interleaved so that a busy moment on the machine hits all of them alike.
  for (const [name, render] of renderers) {
    const start = performance.now();
    sink += render(text).length;
    const elapsed = performance.now() - start;
    if (round >= WARM_UP_ROUNDS) times.get(name).push(elapsed);
  }
}

const megabytes = text.length / (1024 * 1024);
const medians = new Map([...times].map(([name, list]) => [name, median(list)]));
console.log(`Renderer throughput on ${megabytes.toFixed(2)} MB of Markdown, median of ${TIMED_ROUNDS} rounds`);
for (const [name, ms] of medians) {
  console.log(`  ${name.padEnd(18)} ${ms.toFixed(1).padStart(8)} ms  ${(megabytes / (ms / 1000)).toFixed(1).padStart(7)} MB/s`);
}
const ours = medians.get('renderMessageText');
console.log(`  speed-up over marked:      ${(medians.get('marked') / ours).toFixed(2)}x (goal >= 2x)`);
console.log(`  speed-up over markdown-it: ${(medians.get('markdown-it') / ours).toFixed(2)}x`);
if (sink === 0) console.log('(no output)');
