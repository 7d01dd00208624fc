// The Copy buttons of the message area: one on each finished code block of
// a reply, and one under each message. The renderer's markup is left as it
// is; a code block is only wrapped, with its button beside it, once no
// later piece can change it. The buttons are icons named by their tooltip,
// so a bubble's text stays the text of its message.
import { escapeHtml } from '../../text/escape-html.js';
import { copiedIcon, copyIcon } from '../shared/icons.js';

// How long a button shows that its copy went through.
const COPIED_MS = 1500;

function copyButtonMarkup(className, key, t) {
  return `<button class="${className}" type="button" data-copy-key="${key}" data-i18n-title="${key}" title="${escapeHtml(t(key))}">${copyIcon}</button>`;
}

/** Wraps `pre`, a code block that will not change any more, with its Copy button. */
export function addCodeCopyButton(pre, t) {
  if (pre.parentElement?.classList.contains('code-block')) return;
  const block = document.createElement('div');
  block.className = 'code-block';
  pre.replaceWith(block);
  block.append(pre);
  block.insertAdjacentHTML('beforeend', copyButtonMarkup('code-copy', 'copyCode', t));
}

/** The top-level node a node of a bubble stands in: its code block's wrapper when it has one. */
export function placeOf(node) {
  const parent = node.parentElement;
  return parent?.classList.contains('code-block') ? parent : node;
}

/**
 * A code block's text exactly as the page shows it. A block being streamed
 * holds its lines in runs (`pre > span`), and the line break between two
 * runs is the block boundary, not a character.
 */
export function shownCode(pre) {
  const runs = [...pre.children].filter((child) => child.nodeName === 'SPAN');
  return runs.length === 0 ? pre.textContent : runs.map((run) => run.textContent).join('\n');
}

/** The row under a message with its Copy button. */
export function messageTools(t) {
  const tools = document.createElement('div');
  tools.className = 'msg-tools';
  tools.innerHTML = copyButtonMarkup('msg-copy', 'copyMessage', t);
  return tools;
}

/**
 * Shows on `button` for a moment that its copy went through: a tick, and
 * the tooltip (its name) saying so. `t` is asked again at the end, so the
 * name comes back in the page's language of that moment.
 */
export function showCopied(button, t) {
  clearTimeout(Number(button.dataset.copiedTimer));
  setCopied(button, 'copied', copiedIcon, t);
  button.dataset.copiedTimer = String(setTimeout(() => setCopied(button, button.dataset.copyKey, copyIcon, t), COPIED_MS));
}

function setCopied(button, key, icon, t) {
  button.classList.toggle('copied', key === 'copied');
  button.innerHTML = icon;
  button.dataset.i18nTitle = key;
  button.title = t(key);
}
