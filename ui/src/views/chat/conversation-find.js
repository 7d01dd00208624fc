// Finding text in the open conversation. Each bubble's shown text is read
// from its text nodes once per version of its message and kept folded
// (search-text.js), so a keystroke costs one indexOf pass over the texts;
// only the matches near the visible part of the message area are turned
// into DOM ranges and painted, through the engine's custom highlights
// (`::highlight(find-match)`, `::highlight(find-current)`). Which text node
// holds which part of a text is looked up again only for the bubbles whose
// matches are painted: kept for every bubble, those lists hold a wrapper
// per text node of the whole conversation and cost more in garbage
// collection than reading the text does.
import { foldForSearch, foldQuery, forEachMatch } from './search-text.js';

// Elements whose text is a block of its own: the text of two of them is
// never one word, so a line break stands between them in the shown text. A
// code block being streamed holds its lines in runs (`pre > span`), each a
// block.
const BLOCK_NAMES = new Set(['P', 'LI', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'TD', 'TH', 'PRE']);
const MATCH_HIGHLIGHT = 'find-match';
const CURRENT_HIGHLIGHT = 'find-current';

// The block a text node of `bubble` is in, or null for text outside any.
function blockOf(node, bubble) {
  for (let element = node.parentNode; element !== bubble && element !== null; element = element.parentNode) {
    if (BLOCK_NAMES.has(element.nodeName)) return element;
    if (element.nodeName === 'SPAN' && element.parentNode?.nodeName === 'PRE') return element;
  }
  return null;
}

// The text a bubble shows and, when `withNodes`, which text node each part
// of it is in.
function shownTextOf(element, withNodes) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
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
      const nodeBlock = blockOf(node, element);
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

// The text node holding offset `at` of the shown text, and the offset in
// it; `atEnd` picks the node a range ending there ends in.
function nodeAt({ nodes, starts }, at, atEnd) {
  let low = 0;
  let high = nodes.length - 1;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (atEnd ? starts[middle] < at : starts[middle] <= at) low = middle;
    else high = middle - 1;
  }
  return { node: nodes[low], offset: at - starts[low] };
}

function rangeOf(shown, start, end) {
  const from = nodeAt(shown, start, false);
  const to = nodeAt(shown, end, true);
  const range = document.createRange();
  range.setStart(from.node, from.offset);
  range.setEnd(to.node, to.offset);
  return range;
}

// The engine's registry of custom highlights, looked up when used; where
// the engine has none the count and the scrolling still work, with nothing
// painted.
function registry() {
  return typeof globalThis.Highlight === 'function' ? (globalThis.CSS?.highlights ?? null) : null;
}

// The two highlights stay in the registry once there and are emptied and
// refilled: WebKitGTK 2.50 does not repaint the text of a highlight taken
// out of the registry or replaced there, and leaves its colour on screen.
function highlightNamed(highlights, name, priority) {
  let highlight = highlights.get(name);
  if (!highlight) {
    highlight = new Highlight();
    highlight.priority = priority;
    highlights.set(name, highlight);
  }
  return highlight;
}

const engineHighlights = {
  show(ranges, current) {
    const highlights = registry();
    if (!highlights) return;
    const all = highlightNamed(highlights, MATCH_HIGHLIGHT, 0);
    const mark = highlightNamed(highlights, CURRENT_HIGHLIGHT, 1);
    all.clear();
    mark.clear();
    for (const range of ranges) all.add(range);
    if (current) mark.add(current);
  },
  clear() {
    const highlights = registry();
    highlights?.get(MATCH_HIGHLIGHT)?.clear();
    highlights?.get(CURRENT_HIGHLIGHT)?.clear();
  },
  available: () => registry() !== null,
};

/**
 * Find over `container`, the message area, whose bubbles `bubbles()` lists
 * in order ({ message, element }). Returns `prepare()` (reads the bubbles'
 * text ahead of the first search), `search(query)`, `refresh()` (the
 * messages changed: the current match is held), `step(by)` (to the next or
 * previous match, round the ends), `clear()`, `status()` ({ current, total
 * }, current counted from 1, 0 with no match) and `currentRange()`.
 */
export function createConversationFind(container, bubbles, highlights = engineHighlights) {
  // Per bubble element: the message it was read for, its folded text, and
  // once asked for, its text nodes.
  const read = new WeakMap();
  let foldedQuery = '';
  let elements = [];
  // The matches in order, as three parallel lists: the bubble's index and
  // the match's bounds in the bubble's shown text. A short query can have
  // hundreds of thousands of matches; numbers in arrays cost far less than
  // an object each.
  let matchBubbles = [];
  let matchStarts = [];
  let matchEnds = [];
  let current = -1;
  let painted = null;

  function entryOf({ message, element }) {
    let entry = read.get(element);
    if (entry?.message !== message) {
      entry = { message, folded: foldForSearch(shownTextOf(element, false).text), shown: null };
      read.set(element, entry);
    }
    return entry;
  }

  // The bubble's text nodes, read as its text was (the bubble has not
  // changed since, or its message would have).
  function shownOf(element) {
    const entry = read.get(element);
    entry.shown ??= shownTextOf(element, true);
    return entry.shown;
  }

  // The index of the first bubble whose bottom is below `y` in the
  // scrolled content, or the count. The bubbles stand one under the other,
  // so their bottoms are in order: a binary search reads a few of them
  // (each read of an offset costs WebKit a layout check, and 2,000 reads
  // at every keystroke cost it more than a frame).
  function firstBubbleEndingBelow(y) {
    let low = 0;
    let high = elements.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      const element = elements[middle];
      if (element.offsetTop + element.offsetHeight > y) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  // The first bubble at least partly below the top of the visible area.
  function firstBubbleInView() {
    const index = firstBubbleEndingBelow(container.scrollTop);
    return index === elements.length ? 0 : index;
  }

  // The index of the first match not before (bubble, start), or the count.
  function firstMatchFrom(bubble, start) {
    let low = 0;
    let high = matchBubbles.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      const earlier = matchBubbles[middle] < bubble || (matchBubbles[middle] === bubble && matchStarts[middle] < start);
      if (earlier) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  // Finds every match; the current one becomes the first at or after `held`.
  function match(held) {
    const list = bubbles();
    elements = list.map((bubble) => bubble.element);
    matchBubbles = [];
    matchStarts = [];
    matchEnds = [];
    if (foldedQuery !== '') {
      list.forEach((bubble, index) => {
        forEachMatch(entryOf(bubble).folded, foldedQuery, (start, end) => {
          matchBubbles.push(index);
          matchStarts.push(start);
          matchEnds.push(end);
        });
      });
    }
    if (matchBubbles.length === 0) {
      current = -1;
      return;
    }
    const at = firstMatchFrom(held.bubble, held.start);
    current = at === matchBubbles.length ? 0 : at;
  }

  function rangeFor(index) {
    return rangeOf(shownOf(elements[matchBubbles[index]]), matchStarts[index], matchEnds[index]);
  }

  // The bubbles within one screen above and below the visible part; all of
  // them where the area has no layout.
  function bubblesNearView() {
    const height = container.clientHeight;
    if (height === 0) return [0, elements.length - 1];
    const top = container.scrollTop - height;
    const bottom = container.scrollTop + 2 * height;
    const first = firstBubbleEndingBelow(top - 1);
    let last = first;
    while (last + 1 < elements.length && elements[last + 1].offsetTop <= bottom) last += 1;
    return [first, last];
  }

  function paint() {
    if (!highlights.available()) return;
    if (matchBubbles.length === 0) {
      highlights.clear();
      painted = null;
      return;
    }
    const [first, last] = bubblesNearView();
    const near = [];
    for (let index = firstMatchFrom(first, 0); index < matchBubbles.length && matchBubbles[index] <= last; index += 1) {
      near.push(rangeFor(index));
    }
    highlights.show(near, currentRange());
    painted = { first, last };
  }

  // Brings the current match into the middle of the message area when it
  // is out of sight, and a code block's text sideways when it must.
  function reveal() {
    const range = currentRange();
    if (!range || typeof range.getBoundingClientRect !== 'function') return;
    const area = container.getBoundingClientRect();
    let box = range.getBoundingClientRect();
    if (box.top < area.top || box.bottom > area.bottom) {
      container.scrollTop += box.top - area.top - (area.height - box.height) / 2;
      box = range.getBoundingClientRect();
    }
    const pre = range.startContainer.parentElement?.closest('pre');
    if (!pre) return;
    const block = pre.getBoundingClientRect();
    if (box.left < block.left || box.right > block.right) pre.scrollLeft += box.left - block.left - block.width / 2;
  }

  function currentRange() {
    return current === -1 ? null : rangeFor(current);
  }

  function heldPosition() {
    if (current !== -1) return { bubble: matchBubbles[current], start: matchStarts[current] };
    return { bubble: firstBubbleInView(), start: 0 };
  }

  return {
    prepare() {
      for (const bubble of bubbles()) entryOf(bubble);
    },
    search(query) {
      const held = heldPosition();
      foldedQuery = foldQuery(query);
      match(held);
      reveal();
      paint();
    },
    refresh() {
      match(heldPosition());
      paint();
    },
    step(by) {
      const total = matchBubbles.length;
      if (total === 0) return;
      current = (current + by + total) % total;
      reveal();
      paint();
    },
    // The area was scrolled: paint the matches that came near the view.
    scrolled() {
      if (painted === null) return;
      const [first, last] = bubblesNearView();
      if (first !== painted.first || last !== painted.last) paint();
    },
    clear() {
      foldedQuery = '';
      matchBubbles = [];
      matchStarts = [];
      matchEnds = [];
      current = -1;
      painted = null;
      highlights.clear();
    },
    status: () => ({ current: current + 1, total: matchBubbles.length }),
    currentRange,
  };
}
