// The message area: one bubble per message of the state, kept in step with
// as little DOM work as the change needs. New messages add bubbles; a
// streamed reply that grew by a piece has only that piece rendered into its
// bubble; anything else (a history loaded, a new chat) draws anew from the
// first message that differs.
import { renderMessageText } from '../../markdown/render.js';
import { createStreamRenderer } from '../../markdown/render-stream.js';
import { translator } from '../../text/i18n.js';

function newBubble(role) {
  const bubble = document.createElement('div');
  bubble.className = role === 'user' ? 'msg mine' : 'msg bot';
  return bubble;
}

// A code block being streamed holds its text in runs of at most this many
// lines: each run a block of its own (`pre > span`, a block by the style
// sheet) around a `code` of its lines, the line break between two runs
// given by the block boundary rather than written. A run's lines are laid
// out exactly as those of a block rendered whole (the pre's line height
// around the code's text), and a piece changes only the last run, so the
// engine lays out only that, however long the block grows.
const CODE_RUN_LINES = 16;

function newRun(pre, text) {
  const run = document.createElement('span');
  const code = document.createElement('code');
  const node = document.createTextNode(text);
  code.append(node);
  run.append(code);
  pre.append(run);
  return node;
}

/**
 * Appends text, as the page shows it, to a growing code block. Text goes
 * into the last run's one text node, and runs split only at line breaks, so
 * the two UTF-16 halves of a character that arrive in two pieces stay in one
 * node (WebKit draws halves in two nodes as two replacement boxes). A run
 * ends only after a line with text: an empty line at the end of a block is
 * not drawn, so it would vanish there.
 */
function codeAppender() {
  let pre = null;
  let run = null;
  let runLines = 0;
  let lastLineHasText = false;

  function append(text) {
    const [first, ...afterBreaks] = text.split('\n');
    run.appendData(first);
    if (first !== '') lastLineHasText = true;
    for (const line of afterBreaks) {
      if (runLines >= CODE_RUN_LINES - 1 && lastLineHasText) {
        run = newRun(pre, line);
        runLines = 0;
      } else {
        run.appendData(`\n${line}`);
        runLines += 1;
      }
      lastLineHasText = line !== '';
    }
  }

  return (block, text) => {
    if (block !== pre) {
      // A block drawn from markup holds its text in one node: it is cut
      // into runs once, here, and grows from then on by appending.
      const shown = block.textContent;
      block.replaceChildren();
      pre = block;
      run = newRun(block, '');
      runLines = 0;
      lastLineHasText = false;
      append(shown);
    }
    append(text);
  };
}

/**
 * A bubble for a streamed reply. It shows the rendering of the whole text
 * so far, but only its open tail is rebuilt: the nodes of settled blocks
 * stay, and a growing code block only has text appended, so a long reply
 * costs the same per piece as a short one.
 */
function streamedBubble() {
  const element = newBubble('bot');
  const renderer = createStreamRenderer();
  const appendCode = codeAppender();
  let openNodes = [];

  function appendToOpenCode(added) {
    const pre = openNodes.at(-1);
    if (added === null || pre?.nodeName !== 'PRE') return false;
    if (added !== '') appendCode(pre, added);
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

// A reply cut off by a lost connection says so below its text, in a note
// the style sheet draws from the bubble's `data-note`.
function markInterrupted(bubble, t) {
  const interrupted = Boolean(bubble.message.interrupted);
  bubble.element.classList.toggle('interrupted', interrupted);
  if (interrupted) bubble.element.dataset.note = t('replyInterrupted');
  else delete bubble.element.dataset.note;
}

export function createMessageList(container) {
  let shown = [];
  let notesLanguage = null;

  function scrollToEnd() {
    container.scrollTop = container.scrollHeight;
  }

  /**
   * Brings the bubbles in line with `messages`, their notes in `language`.
   * Only bubbles whose message changed are touched, unless the language did.
   */
  function show(messages, language) {
    const t = translator(language);
    let index = 0;
    for (; index < shown.length && index < messages.length; index += 1) {
      const message = messages[index];
      if (shown[index].message === message) continue;
      const growth = streamGrowth(shown[index], message);
      if (growth === null) break;
      shown[index].stream.push(growth);
      shown[index].message = message;
      markInterrupted(shown[index], t);
    }
    for (const stale of shown.splice(index)) stale.element.remove();
    for (const message of messages.slice(index)) {
      const bubble = bubbleFor(message);
      markInterrupted(bubble, t);
      container.append(bubble.element);
      shown.push(bubble);
    }
    if (language !== notesLanguage) {
      notesLanguage = language;
      for (const bubble of shown) markInterrupted(bubble, t);
    }
    scrollToEnd();
  }

  return {
    show,
    isEmpty: () => container.childElementCount === 0,
  };
}
