// What assistive technology reads out without the user moving to it: the
// agent's step line, a reply once it is complete, and the sign-in and
// creation errors. One polite live region, outside the page's root so that
// no screen drawing replaces it and no modal layer makes it inert. A
// streamed reply is announced once, when it ends, never piece by piece.
import { renderMessageText } from './render.js';

// Elements after which a reader should pause: a reply's blocks and cells.
const BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'PRE', 'BLOCKQUOTE', 'TR', 'TH', 'TD', 'HR']);

/** The text of a reply as it reads, without its Markdown marks. */
export function replyPlainText(text, doc = document) {
  const template = doc.createElement('template');
  template.innerHTML = renderMessageText(text);
  const parts = [];
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      parts.push(node.data);
      return;
    }
    for (const child of node.childNodes) walk(child);
    if (BLOCKS.has(node.nodeName)) parts.push('\n');
  };
  walk(template.content);
  return parts.join('').replace(/[ \t]*\n\s*/g, '\n').trim();
}

/**
 * The replies that became complete between two message lists: a stream
 * that just ended, or one agent message added live. A history replaces the
 * list or adds several messages at once and is not read out; one that
 * brings a single agent message into an empty view looks like a reply and
 * is read, which does no harm.
 */
export function finishedReplies(messages, previous) {
  const finished = [];
  for (const [index, message] of messages.entries()) {
    const before = previous[index];
    if (message.streamId !== undefined && message.done && before?.streamId === message.streamId && !before.done) {
      finished.push(message);
    }
  }
  const addedOne = messages.length === previous.length + 1 && previous.every((message, index) => messages[index] === message);
  const added = messages.at(-1);
  if (addedOne && added.role === 'bot' && added.streamId === undefined) finished.push(added);
  return finished;
}

/** Appends the live region to the document's body and keeps it speaking for the state. */
export function mountAnnouncer(store, doc = document) {
  const region = doc.createElement('div');
  region.id = 'announcer';
  region.className = 'visually-hidden';
  region.setAttribute('role', 'status');
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  doc.body.append(region);

  // Each announcement is a new element, so the same words twice (the same
  // error again) are still a change that is read.
  function announce(texts) {
    const said = texts.filter((text) => text !== '');
    if (said.length === 0) return;
    const line = doc.createElement('div');
    line.textContent = said.join('\n');
    region.replaceChildren(line);
  }

  store.subscribe((state, previous) => {
    const texts = [];
    if (state.signInMessage !== previous.signInMessage) texts.push(state.signInMessage);
    if (state.creationError !== previous.creationError) texts.push(state.creationError);
    if (state.step !== previous.step) texts.push(state.step);
    if (state.messages !== previous.messages) {
      for (const reply of finishedReplies(state.messages, previous.messages)) texts.push(replyPlainText(reply.text, doc));
    }
    announce(texts);
  });
}
