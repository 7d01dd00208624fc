// Runs inside the browser: streams the same pieces into the real chat view
// once through the page's streaming path (worker message → store → chat
// view) and once through a full render of the text so far for every piece,
// timing each piece with its layout.
import { wirePage } from '../../../ui/src/main.js';
import { renderMessageText } from '../../../ui/src/render.js';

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
function timePieces(streamPiece, pieces) {
  const times = new Float64Array(pieces.length);
  for (let i = 0; i < pieces.length; i += 1) {
    const start = performance.now();
    streamPiece(pieces[i]);
    times[i] = performance.now() - start;
  }
  return Array.from(times);
}

window.runStreaming = (path, pieces) => {
  // A chat screen drawn anew, as when a worker connection opens.
  page.store.update({ screen: { name: 'chat' }, messages: [] });
  runCount += 1;
  const streamPiece = path === 'full' ? fullRenderStreamer() : incrementalStreamer(`bench-${runCount}`);
  const times = timePieces(streamPiece, pieces);
  const bubble = document.querySelector('#msgs .msg.bot');
  return { times, html: bubble.innerHTML };
};

window.streamingPageReady = true;
