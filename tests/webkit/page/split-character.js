// Streams the line "A😀B" into the real chat view three times, each as an
// open code block of its own reply, and reports where each line is drawn:
//  - split: the emoji's two UTF-16 halves arrive in two pieces;
//  - whole: the same pieces cut before the emoji, so it arrives in one;
//  - apart: as whole, then its halves put into two text nodes on purpose,
//    which WebKitGTK draws as two replacement boxes. It shows that the
//    check can see the fault.
// With `?case=long-block` it streams a code block of many lines in small
// pieces instead, which the view keeps in runs of lines, beside the same
// text rendered whole, and reports where both are drawn.
import { wirePage } from '../../../ui/src/main.js';

const page = wirePage(document.getElementById('app'));
page.store.update({ screen: { name: 'chat' }, messages: [] });

const REPLIES = {
  split: ['```\nA\uD83D', '\uDE00B\n'],
  whole: ['```\nA', '\uD83D\uDE00B\n'],
  apart: ['```\nA', '\uD83D\uDE00B\n'],
};

// The text nodes of a code block, in order.
function textNodes(element) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const nodes = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  return nodes;
}

// Puts the emoji's second half into a text node of its own.
function separateHalves(code) {
  for (const node of textNodes(code)) {
    const second = node.data.indexOf('\uDE00');
    if (second > 0) {
      node.splitText(second);
      return;
    }
  }
}

// The box of the characters "A😀B", however many text nodes hold them.
function firstLineBox(code) {
  const nodes = textNodes(code);
  const range = document.createRange();
  range.setStart(nodes[0], 0);
  let remaining = 'A\uD83D\uDE00B'.length;
  for (const node of nodes) {
    if (node.length >= remaining) {
      range.setEnd(node, remaining);
      break;
    }
    remaining -= node.length;
  }
  const { left, top, width, height } = range.getBoundingClientRect();
  return { left, top, width, height };
}

async function report() {
  for (const [streamId, pieces] of Object.entries(REPLIES)) {
    for (const delta of pieces) page.worker.applyWorkerMessage({ type: 'chat_chunk', streamId, delta });
  }
  const bubbles = [...document.querySelectorAll('#msgs .msg.bot')];
  const codes = Object.fromEntries(Object.keys(REPLIES).map((id, index) => [id, bubbles[index].querySelector('pre')]));
  separateHalves(codes.apart);

  await document.fonts.ready;
  // Two frames: the last change has been laid out and painted.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const lines = Object.fromEntries(Object.entries(codes).map(([id, code]) => [id, firstLineBox(code)]));
  const text = Object.fromEntries(Object.entries(codes).map(([id, code]) => [id, textNodes(code).map((n) => n.data)]));
  window.webkit.messageHandlers.runner.postMessage(JSON.stringify({ devicePixelRatio, lines, text }));
}

// A code block of more lines than a run holds, with blank lines, one of
// them the last line of the first run.
const LONG_BLOCK = `\`\`\`\n${Array.from({ length: 24 }, (_, index) => (index % 5 === 0 ? '' : `line ${index} = f(${index});`)).join('\n')}\n`;

// Inside a code block's rounded corners, where a block drawn a fraction of
// a pixel lower is drawn the same.
const CORNER = 12;

function innerBox(pre) {
  const { left, top, width, height } = pre.getBoundingClientRect();
  return { left: left + CORNER, top: top + CORNER, width: width - 2 * CORNER, height: height - 2 * CORNER };
}

const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

async function reportLongBlock() {
  // The two replies side by side, both in view and at the same height.
  document.getElementById('msgs').style.cssText = 'display: grid; grid-template-columns: 1fr 1fr; align-items: start; gap: 16px;';
  // The text is compared, not what the view draws over the blocks: the
  // sidebar button over the top corner of the area, and the Copy button
  // only the reply that came whole has (the streamed one's fence is open).
  document.head.insertAdjacentHTML('beforeend', '<style>#sbtoggle, .code-copy { visibility: hidden; }</style>');
  for (let at = 0; at < LONG_BLOCK.length; at += 5) {
    page.worker.applyWorkerMessage({ type: 'chat_chunk', streamId: 'long', delta: LONG_BLOCK.slice(at, at + 5) });
  }
  page.worker.applyWorkerMessage({ type: 'chat', text: LONG_BLOCK });
  await document.fonts.ready;
  await nextPaint();
  const [streamed, whole] = [...document.querySelectorAll('#msgs .msg.bot pre')];
  const blocks = { streamed: innerBox(streamed), whole: innerBox(whole), runs: streamed.children.length };
  window.webkit.messageHandlers.runner.postMessage(JSON.stringify({ devicePixelRatio, blocks }));
}

const run = new URLSearchParams(location.search).get('case') === 'long-block' ? reportLongBlock : report;
run().catch((error) => window.webkit.messageHandlers.runner.postMessage(JSON.stringify({ error: String(error) })));
