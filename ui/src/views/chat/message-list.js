// The message area: one bubble per message of the state, kept in step with
// as little DOM work as the change needs. New messages add bubbles; a
// streamed reply that grew by a piece has only that piece rendered into its
// bubble; anything else (a history loaded, a new chat) draws anew from the
// first message that differs.
import { renderMessageText } from '../../markdown/render.js';
import { createStreamRenderer } from '../../markdown/render-stream.js';
import { translator } from '../../text/i18n.js';
import { addCodeCopyButton, messageTools, placeOf, shownCode, showCopied } from './copy-buttons.js';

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
// Copy button.
function itemFor(role, element, t) {
  const item = document.createElement('div');
  item.className = role === 'user' ? 'msg-item mine' : 'msg-item bot';
  item.append(element, messageTools(t));
  return item;
}

// The bubble of one message: the user's text as plain text, the agent's
// rendered, a streamed reply through its own renderer.
function bubbleFor(message, t) {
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

/**
 * Keeps `container` showing the messages. `copyText(text)` puts text on the
 * clipboard and resolves with whether it did; the Copy buttons call it.
 */
export function createMessageList(container, { copyText = async () => false } = {}) {
  let shown = [];
  let notesLanguage = null;
  // The page's language as of the latest show(), for buttons made between two.
  let language = 'ko';
  const t = (key, values) => translator(language)(key, values);

  // A code block's button copies the block as shown; a message's, its text
  // as it came: the user's as typed, the agent's as the Markdown it sent.
  function textToCopy(button) {
    if (button.classList.contains('code-copy')) return shownCode(button.parentElement.querySelector('pre'));
    const item = button.closest('.msg-item');
    return shown.find((bubble) => bubble.item === item)?.message.text ?? null;
  }

  container.addEventListener('click', async (event) => {
    const button = event.target.closest?.('.code-copy, .msg-copy');
    if (!button || !container.contains(button)) return;
    const text = textToCopy(button);
    if (typeof text !== 'string') return;
    if (await copyText(text)) showCopied(button, t);
  });

  function scrollToEnd() {
    container.scrollTop = container.scrollHeight;
  }

  /**
   * Brings the bubbles in line with `messages`, their notes in `language`.
   * Only bubbles whose message changed are touched, unless the language did.
   */
  function show(messages, shownLanguage) {
    language = shownLanguage;
    let index = 0;
    for (; index < shown.length && index < messages.length; index += 1) {
      const message = messages[index];
      if (shown[index].message === message) continue;
      const growth = streamGrowth(shown[index], message);
      if (growth === null) break;
      shown[index].stream.push(growth);
      if (message.done && !shown[index].message.done) shown[index].stream.finish();
      shown[index].message = message;
      markInterrupted(shown[index], t);
    }
    for (const stale of shown.splice(index)) stale.item.remove();
    for (const message of messages.slice(index)) {
      const bubble = bubbleFor(message, t);
      markInterrupted(bubble, t);
      container.append(bubble.item);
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
    // Each message shown, in order, with its bubble: { message, element }.
    bubbles: () => shown.map(({ message, element }) => ({ message, element })),
  };
}
