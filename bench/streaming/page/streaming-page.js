// Runs inside the browser: streams the same pieces into the real chat view
// once through the chat's streaming path and once through a full render of
// the text so far for every piece, timing each piece with its layout.
import { appendStreamDelta, renderChatShell } from '../../../ui/src/chat.js';
import { renderMessageText } from '../../../ui/src/render.js';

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
  return (piece) => appendStreamDelta(streamId, piece);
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
  renderChatShell();
  runCount += 1;
  const streamPiece = path === 'full' ? fullRenderStreamer() : incrementalStreamer(`bench-${runCount}`);
  const times = timePieces(streamPiece, pieces);
  const bubble = document.querySelector('#msgs .msg.bot');
  return { times, html: bubble.innerHTML };
};

window.streamingPageReady = true;
