// Runs inside the browser: streams the same pieces into the real chat view
// once through the page's streaming path (worker message → store → chat
// view) and once through a full render of the text so far for every piece,
// timing each piece with its layout.
//
// Chromium is driven from Node and calls window.runStreaming itself. In
// nomari_page_runner (WebKitGTK) nothing can call in, so the page reads its
// plan from the URL, runs it on its own and posts every run's result to the
// runner's message handler.
import { wirePage } from '../../../ui/src/main.js';
import { renderMessageText } from '../../../ui/src/markdown/render.js';
import { codeReply, cutIntoPieces, sampleReply } from '../sample-reply.js';

const page = wirePage(document.getElementById('app'));

// The chat view's streaming as it was: the whole text re-rendered and the
// bubble's content replaced for every piece.
function fullRenderStreamer() {
  const messages = document.getElementById('msgs');
  const bubble = document.createElement('div');
  bubble.className = 'msg bot';
  messages.append(bubble);
  let full = '';
  return (piece) => {
    full += piece;
    bubble.innerHTML = renderMessageText(full);
    messages.scrollTop = messages.scrollHeight;
  };
}

function incrementalStreamer(streamId) {
  return (piece) => page.worker.applyWorkerMessage({ type: 'chat_chunk', streamId, delta: piece });
}

let runCount = 0;

// Each piece's time covers the render, the DOM update and the layout that
// scrolling to the end forces, as when a piece arrives from the worker.
// Times are read between pieces rather than around each one: WebKit rounds
// performance.now() to whole milliseconds, and the rounding then only
// touches the ends of a sum of pieces, never each piece.
function timePieces(streamPiece, pieces) {
  const stamps = new Float64Array(pieces.length + 1);
  stamps[0] = performance.now();
  for (let i = 0; i < pieces.length; i += 1) {
    streamPiece(pieces[i]);
    stamps[i + 1] = performance.now();
  }
  return Array.from(pieces, (_, i) => stamps[i + 1] - stamps[i]);
}

// A bubble's markup as the user sees it: a streamed code block keeps its
// text in runs of lines, one block each, which the full rendering shows as
// one text with line breaks between them.
function shownHtml(bubble) {
  const copy = bubble.cloneNode(true);
  for (const pre of copy.querySelectorAll('pre')) {
    const runs = [...pre.children].filter((child) => child.nodeName === 'SPAN');
    if (runs.length === 0) continue;
    const code = document.createElement('code');
    code.textContent = runs.map((run) => run.textContent).join('\n');
    pre.replaceChildren(code);
  }
  return copy.innerHTML;
}

window.runStreaming = (path, pieces) => {
  // A chat screen drawn anew, as when a worker connection opens.
  page.store.update({ screen: { name: 'chat' }, messages: [] });
  runCount += 1;
  const streamPiece = path === 'full' ? fullRenderStreamer() : incrementalStreamer(`bench-${runCount}`);
  const times = timePieces(streamPiece, pieces);
  const bubble = document.querySelector('#msgs .msg.bot');
  return { times, html: shownHtml(bubble) };
};

// The full rendering of the reply as this engine's parser shows it.
function referenceHtml(reply) {
  const holder = document.createElement('div');
  holder.innerHTML = renderMessageText(reply);
  return holder.innerHTML;
}

// The URL names the reply (sample=code|mixed, size, pieces), the warm-up
// (warmup pieces, both paths) and the runs in order (runs=incremental,full).
async function runPlan(parameters, post) {
  const size = Number(parameters.get('size'));
  const reply = parameters.get('sample') === 'code' ? codeReply(size) : sampleReply(size);
  const pieces = cutIntoPieces(reply, Number(parameters.get('pieces')));
  const warmUp = pieces.slice(0, Number(parameters.get('warmup')));
  window.runStreaming('full', warmUp);
  window.runStreaming('incremental', warmUp);
  const runs = [];
  for (const path of parameters.get('runs').split(',')) {
    // Back to the event loop between runs, as between two replies.
    await new Promise((resolve) => setTimeout(resolve, 0));
    runs.push({ path, ...window.runStreaming(path, pieces) });
  }
  post({ reference: referenceHtml(reply), runs });
}

const runner = window.webkit?.messageHandlers?.runner;
if (runner) {
  const post = (report) => runner.postMessage(JSON.stringify(report));
  runPlan(new URLSearchParams(location.search), post).catch((error) => post({ error: String(error?.stack ?? error) }));
}

window.streamingPageReady = true;
