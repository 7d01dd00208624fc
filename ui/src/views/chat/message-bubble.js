// One message's bubble and its place in the list: the user's text as plain
// text, the agent's rendered, a streamed reply through its own renderer
// that rebuilds only the open tail of the text.
import { renderMessageText } from '../../markdown/render.js';
import { createStreamRenderer } from '../../markdown/render-stream.js';
import { addCodeCopyButton, messageTools, placeOf } from './copy-buttons.js';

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

// Gives each code block among `nodes` its Copy button, but for a last one
// that is still being written.
function addCodeCopyButtons(nodes, t, lastStillOpen = false) {
  const blocks = nodes.filter((node) => node.nodeName === 'PRE');
  if (lastStillOpen) blocks.pop();
  for (const pre of blocks) addCodeCopyButton(pre, t);
}

/**
 * A bubble for a streamed reply. It shows the rendering of the whole text
 * so far, but only its open tail is rebuilt: the nodes of settled blocks
 * stay, and a growing code block only has text appended, so a long reply
 * costs the same per piece as a short one. A code block gets its Copy
 * button once its fence has closed, or the reply has ended.
 */
function streamedBubble(t) {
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
    const { settled, open, codeAdded, fenceOpen } = renderer.push(piece);
    if (appendToOpenCode(codeAdded)) return;
    for (const node of openNodes) placeOf(node).remove();
    addCodeCopyButtons(appendMarkup(element, settled), t);
    openNodes = appendMarkup(element, open);
    addCodeCopyButtons(openNodes, t, fenceOpen);
  }

  // The reply is whole: a fence it left open will not grow any more.
  function finish() {
    addCodeCopyButtons(openNodes, t);
  }

  return { element, push, finish };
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

// A message's place in the list: its bubble, and under it the row of its
// Copy button. An article of the feed the list is to screen readers, and
// focusable, so that the keyboard can walk the messages.
function itemFor(role, element, t) {
  const item = document.createElement('article');
  item.tabIndex = -1;
  item.className = role === 'user' ? 'msg-item mine' : 'msg-item bot';
  item.append(element, messageTools(t));
  return item;
}

// The bubble of one message: the user's text as plain text, the agent's
// rendered, a streamed reply through its own renderer.
export function bubbleFor(message, t) {
  if (message.streamId !== undefined) {
    const stream = streamedBubble(t);
    stream.push(message.text);
    if (message.done) stream.finish();
    return { message, element: stream.element, item: itemFor('bot', stream.element, t), stream };
  }
  const element = newBubble(message.role);
  if (message.role === 'user') element.textContent = message.text;
  else {
    element.innerHTML = renderMessageText(message.text);
    addCodeCopyButtons([...element.children], t);
  }
  return { message, element, item: itemFor(message.role, element, t), stream: null };
}

// The text a streamed message gained since `shown`, or null when it is not
// that message grown.
export function streamGrowth(shown, message) {
  if (shown.stream === null || message.streamId !== shown.message.streamId) return null;
  if (message.pieces === shown.message.pieces + 1) return message.piece;
  return message.text.startsWith(shown.message.text) ? message.text.slice(shown.message.text.length) : null;
}

// A reply cut off by a lost connection says so below its text, in a note
// the style sheet draws from the bubble's `data-note`.
export function markInterrupted(bubble, t) {
  const interrupted = Boolean(bubble.message.interrupted);
  bubble.element.classList.toggle('interrupted', interrupted);
  if (interrupted) bubble.element.dataset.note = t('replyInterrupted');
  else delete bubble.element.dataset.note;
}

