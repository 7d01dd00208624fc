// The text a bubble shows, as find reads it: its text nodes in order, with
// a line break between two blocks (the text of two paragraphs is never one
// word). Read from a bubble in the document, or from a message's rendering
// parsed into an inert template, which gives the same text without laying
// anything out.
import { renderMessageText } from '../../markdown/render.js';

// Elements whose text is a block of its own. A code block being streamed
// holds its lines in runs (`pre > span`), each a block.
const BLOCK_NAMES = new Set(['P', 'LI', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'TD', 'TH', 'PRE']);

// The block a text node of `root` is in, or null for text outside any.
function blockOf(node, root) {
  for (let element = node.parentNode; element !== root && element !== null; element = element.parentNode) {
    if (BLOCK_NAMES.has(element.nodeName)) return element;
    if (element.nodeName === 'SPAN' && element.parentNode?.nodeName === 'PRE') return element;
  }
  return null;
}

/**
 * The text `root` shows and, when `withNodes`, which text node each part of
 * it is in: `nodes[i]` starts at offset `starts[i]` of the text.
 */
export function shownTextOf(root, withNodes) {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let text = '';
  let block;
  let parent = null;
  const nodes = withNodes ? [] : null;
  const starts = withNodes ? [] : null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const data = node.data;
    if (data === '') continue;
    // Text nodes side by side in one element are in one block.
    if (node.parentNode !== parent) {
      const nodeBlock = blockOf(node, root);
      if (parent !== null && nodeBlock !== block) text += '\n';
      parent = node.parentNode;
      block = nodeBlock;
    }
    if (withNodes) {
      nodes.push(node);
      starts.push(text.length);
    }
    text += data;
  }
  return { text, nodes, starts };
}

/**
 * The text a message's bubble shows, without a bubble: the user's text is
 * shown as typed, the agent's as its rendering. One template serves every
 * call; its content is an inert document fragment.
 */
export function createMessageTextReader() {
  let template = null;
  return (message) => {
    if (message.streamId === undefined && message.role === 'user') return String(message.text);
    template ??= document.createElement('template');
    template.innerHTML = renderMessageText(message.text);
    return shownTextOf(template.content, false).text;
  };
}
