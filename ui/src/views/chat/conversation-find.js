// Finding text in the open conversation. Each bubble's shown text is read
// from its text nodes once per version of its message and kept folded
// (search-text.js), so a keystroke costs one indexOf pass over the texts;
// only the matches near the visible part of the message area are turned
// into DOM ranges and painted, through the engine's custom highlights
// (`::highlight(find-match)`, `::highlight(find-current)`).
import { foldForSearch, foldQuery, matchesIn } from './search-text.js';

// Elements whose text is a block of its own: the text of two of them is
// never one word, so a line break stands between them in the shown text.
const BLOCKS = 'p, li, h1, h2, h3, h4, h5, h6, blockquote, td, th, pre > span, pre';
const MATCH_HIGHLIGHT = 'find-match';
const CURRENT_HIGHLIGHT = 'find-current';

// The text a bubble shows, and which text node each part of it is in.
function shownTextOf(element) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let text = '';
  let block;
  const nodes = [];
  const starts = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.data === '') continue;
    const nodeBlock = node.parentElement.closest(BLOCKS);
    if (nodes.length > 0 && nodeBlock !== block) text += '\n';
    block = nodeBlock;
    nodes.push(node);
    starts.push(text.length);
    text += node.data;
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

const before = (a, b) => a.bubble < b.bubble || (a.bubble === b.bubble && a.start < b.start);

/**
 * Find over `container`, the message area, whose bubbles `bubbles()` lists
 * in order ({ message, element }). Returns `search(query)`, `refresh()`
 * (the messages changed: the current match is held), `step(by)` (to the
 * next or previous match, round the ends), `clear()`, `status()` ({
 * current, total }, current counted from 1, 0 with no match) and
 * `currentRange()`.
 */
export function createConversationFind(container, bubbles, highlights = engineHighlights) {
  // Per bubble element: the message it was read for, its shown text and fold.
  const read = new WeakMap();
  let foldedQuery = '';
  let elements = [];
  let matches = [];
  let current = -1;
  let painted = null;

  function shownOf({ message, element }) {
    let entry = read.get(element);
    if (entry?.message !== message) {
      const shown = shownTextOf(element);
      entry = { message, shown, folded: foldForSearch(shown.text) };
      read.set(element, entry);
    }
    return entry;
  }

  // The first bubble at least partly below the top of the visible area.
  function firstBubbleInView() {
    const top = container.scrollTop;
    const index = elements.findIndex((element) => element.offsetTop + element.offsetHeight > top);
    return Math.max(index, 0);
  }

  // Finds every match; the current one becomes the first at or after `held`.
  function match(held) {
    const list = bubbles();
    elements = list.map((bubble) => bubble.element);
    matches = [];
    list.forEach((bubble, index) => {
      if (foldedQuery === '') return;
      for (const [start, end] of matchesIn(shownOf(bubble).folded, foldedQuery)) matches.push({ bubble: index, start, end });
    });
    if (matches.length === 0) {
      current = -1;
      return;
    }
    const at = matches.findIndex((candidate) => !before(candidate, held));
    current = at === -1 ? 0 : at;
  }

  function rangeFor(found) {
    const { shown } = read.get(elements[found.bubble]);
    return rangeOf(shown, found.start, found.end);
  }

  // The bubbles within one screen above and below the visible part; all of
  // them where the area has no layout.
  function bubblesNearView() {
    const height = container.clientHeight;
    if (height === 0) return [0, elements.length - 1];
    const top = container.scrollTop - height;
    const bottom = container.scrollTop + 2 * height;
    let first = elements.findIndex((element) => element.offsetTop + element.offsetHeight >= top);
    if (first === -1) first = elements.length;
    let last = first;
    while (last + 1 < elements.length && elements[last + 1].offsetTop <= bottom) last += 1;
    return [first, last];
  }

  function paint() {
    if (!highlights.available()) return;
    if (matches.length === 0) {
      highlights.clear();
      painted = null;
      return;
    }
    const [first, last] = bubblesNearView();
    const near = matches.filter((found) => found.bubble >= first && found.bubble <= last);
    highlights.show(near.map(rangeFor), currentRange());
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
    return current === -1 ? null : rangeFor(matches[current]);
  }

  function heldPosition() {
    if (current !== -1) return matches[current];
    return { bubble: firstBubbleInView(), start: 0 };
  }

  return {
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
      if (matches.length === 0) return;
      current = (current + by + matches.length) % matches.length;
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
      matches = [];
      current = -1;
      painted = null;
      highlights.clear();
    },
    status: () => ({ current: current + 1, total: matches.length }),
    currentRange,
  };
}
