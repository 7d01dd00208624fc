// The message area: one bubble per message of the state, kept in step with
// as little DOM work as the change needs. New messages add bubbles; a
// streamed reply that grew by a piece has only that piece rendered into its
// bubble; anything else (a history loaded, a new chat) draws anew from the
// first message that differs.
import { renderMessageText } from './render.js';
import { createStreamRenderer } from './render-stream.js';

function newBubble(role) {
  const bubble = document.createElement('div');
  bubble.className = role === 'user' ? 'msg mine' : 'msg bot';
  return bubble;
}

/**
 * A bubble for a streamed reply. It holds the rendering of the whole text
 * so far, but only its open tail is rebuilt: the nodes of settled blocks
 * stay, so a long reply costs the same per piece as a short one.
 */
function streamedBubble() {
  const element = newBubble('bot');
  const renderer = createStreamRenderer();
  let openNodes = [];

  // A long code block being streamed grows by text appended to the block
  // already shown, so each piece costs the same however long the block is.
  function appendToOpenCode(added) {
    const code = openNodes.at(-1)?.lastChild;
    if (added === null || code?.nodeName !== 'CODE') return false;
    // The HTML parser would have turned carriage returns into line feeds and
    // dropped NUL characters.
    if (added !== '') code.append(added.replace(/\r\n?/g, '\n').replace(/\0/g, ''));
    return true;
  }

  function push(piece) {
    const { settled, open, codeAdded } = renderer.push(piece);
    if (appendToOpenCode(codeAdded)) return;
    for (const node of openNodes) node.remove();
    if (settled !== '') element.insertAdjacentHTML('beforeend', settled);
    openNodes = appendMarkup(element, open);
  }

  return { element, push };
}

// Parses markup at the end of an element and returns the nodes it made.
function appendMarkup(element, html) {
  if (html === '') return [];
  const before = element.lastChild;
  element.insertAdjacentHTML('beforeend', html);
  const added = [];
  for (let node = before ? before.nextSibling : element.firstChild; node; node = node.nextSibling) added.push(node);
  return added;
}

// The bubble of one message: the user's text as plain text, the agent's
// rendered, a streamed reply through its own renderer.
function bubbleFor(message) {
  if (message.streamId !== undefined) {
    const stream = streamedBubble();
    stream.push(message.text);
    return { message, element: stream.element, stream };
  }
  const element = newBubble(message.role);
  if (message.role === 'user') element.textContent = message.text;
  else element.innerHTML = renderMessageText(message.text);
  return { message, element, stream: null };
}

// The text a streamed message gained since `shown`, or null when it is not
// that message grown.
function streamGrowth(shown, message) {
  if (shown.stream === null || message.streamId !== shown.message.streamId) return null;
  if (message.pieces === shown.message.pieces + 1) return message.piece;
  return message.text.startsWith(shown.message.text) ? message.text.slice(shown.message.text.length) : null;
}

export function createMessageList(container) {
  let shown = [];

  function scrollToEnd() {
    container.scrollTop = container.scrollHeight;
  }

  /** Brings the bubbles in line with `messages`. */
  function show(messages) {
    let index = 0;
    for (; index < shown.length && index < messages.length; index += 1) {
      const message = messages[index];
      if (shown[index].message === message) continue;
      const growth = streamGrowth(shown[index], message);
      if (growth === null) break;
      shown[index].stream.push(growth);
      shown[index].message = message;
    }
    for (const stale of shown.splice(index)) stale.element.remove();
    for (const message of messages.slice(index)) {
      const bubble = bubbleFor(message);
      container.append(bubble.element);
      shown.push(bubble);
    }
    scrollToEnd();
  }

  return {
    show,
    isEmpty: () => container.childElementCount === 0,
  };
}
