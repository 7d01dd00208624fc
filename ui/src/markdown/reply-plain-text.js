// A reply's text as it reads: rendered by the page's own Markdown renderer,
// then its text taken with a line break after each block, so that what is
// read out or shown elsewhere is what the bubble shows, without its marks.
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
