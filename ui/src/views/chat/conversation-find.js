// Finding text in the open conversation, in every message, not only those
// the message list has in the document. Each message's shown text is read
// once per version of the message (from its bubble, or from its rendering
// parsed aside) and kept folded (search-text.js), so a keystroke costs one
// indexOf pass over the texts; only the matches in the document near the
// visible part of the message area are turned
// into DOM ranges and painted, through the engine's custom highlights
// (`::highlight(find-match)`, `::highlight(find-current)`). Which text node
// holds which part of a text is looked up again only for the bubbles whose
// matches are painted: kept for every bubble, those lists hold a wrapper
// per text node of the whole conversation and cost more in garbage
// collection than reading the text does.
import { createMatchIndex, searchableText } from './find-matches.js';
import { foldQuery } from './search-text.js';
import { createMessageTextReader, shownTextOf } from './shown-text.js';
import { whenIdle } from './when-idle.js';

// Reading texts ahead takes the page's idle time in slices of at most
// this long, so that a keystroke or a frame never waits behind one.
const READ_AHEAD_SLICE_MS = 5;

const MATCH_HIGHLIGHT = 'find-match';
const CURRENT_HIGHLIGHT = 'find-current';

// The text node holding offset `at` of the shown text, and the offset in
// it; `atEnd` picks the node a range ending there ends in.
function nodeAt({ nodes, starts }, at, atEnd) {
  if (nodes.length === 0) return null;
  let low = 0;
  let high = nodes.length - 1;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (atEnd ? starts[middle] < at : starts[middle] <= at) low = middle;
    else high = middle - 1;
  }
  // A bubble's text read from the document is the text its message's
  // rendering gave; the bound keeps a range inside its node should they
  // ever differ.
  return { node: nodes[low], offset: Math.min(at - starts[low], nodes[low].length) };
}

// The boundaries of the range from offset `start` to `end` of the shown
// text, as a StaticRange is made from them; null with no text node.
function boundariesOf(shown, start, end) {
  const from = nodeAt(shown, start, false);
  const to = nodeAt(shown, end, true);
  if (from === null) return null;
  return { startContainer: from.node, startOffset: from.offset, endContainer: to.node, endOffset: to.offset };
}

// A live range follows the document as it changes and can be measured;
// the engine keeps each one up to date through every change to the
// document until it is collected. Only the current match is measured: the
// many matches painted at each keystroke are static ranges.
function liveRange(boundaries) {
  if (boundaries === null) return null;
  const range = document.createRange();
  range.setStart(boundaries.startContainer, boundaries.startOffset);
  range.setEnd(boundaries.endContainer, boundaries.endOffset);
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
 * Find over `container`, the message area, showing `list`'s messages:
 * `list.messages()` lists every message in order (the same array while no
 * message changes), `list.elementAt(index)` gives a message's bubble
 * element while it is in the document (null otherwise),
 * `list.windowRange()` gives the [first, end) of those in the document and
 * `list.bringIn(index, placeIn)` puts one there (with the place on screen
 * `placeIn(element)` gives in its laid-out bubble in the middle of the
 * view). Every message is searched; the matches in the document are
 * painted. Returns `readAhead()` (reads the texts in idle time, so that
 * opening find finds them read), `prepare()` (reads those still unread,
 * ahead of the first search), `search(query)`, `refresh()` (the messages
 * changed: the current match is held), `step(by)` (to the next or previous
 * match, round the ends, bringing its message in), `clear()`, `status()`
 * ({ current, total }, current counted from 1, 0 with no match) and
 * `currentRange()`.
 */
export function createConversationFind(container, list, highlights = engineHighlights) {
  // Per message: its folded text, and once asked for, the text nodes of
  // the bubble it was read from ({ element, shown }). Keyed by the message
  // object, which is new for each version of a message.
  const read = new WeakMap();
  const textOf = createMessageTextReader();
  let foldedQuery = '';
  // The list's messages as of the latest search (`of`, indexed as the
  // matches are) and their folded texts, gathered again only when the
  // list's messages change: a keystroke then touches no message that holds
  // no match.
  let folded = { of: [], texts: [] };
  // The matches in order (find-matches.js), by index; `current` is one of
  // them, or -1.
  const found = createMatchIndex();
  let current = -1;
  let painted = null;

  // A message in the document is read from its bubble, the others from
  // their rendering: both give the same text.
  function entryOf(message, element) {
    let entry = read.get(message);
    if (entry === undefined) {
      const text = element === null ? textOf(message) : shownTextOf(element, false).text;
      entry = { folded: searchableText(text), nodesOf: null };
      read.set(message, entry);
    }
    return entry;
  }

  // A reply still being streamed is read when searched: read ahead, it
  // would be read again at every piece.
  const isStreaming = (message) => message.streamId !== undefined && !message.done;
  // Whether slices of reading ahead are asked for.
  let readingAhead = false;

  // Reads unread texts until the slice's time is up (at least one), then
  // asks for another slice while some are left.
  function readAheadSlice(deadline) {
    const budget = Math.min(deadline?.timeRemaining() ?? READ_AHEAD_SLICE_MS, READ_AHEAD_SLICE_MS);
    const until = performance.now() + budget;
    let timeUp = false;
    const all = list.messages();
    for (let index = 0; index < all.length; index += 1) {
      if (read.has(all[index]) || isStreaming(all[index])) continue;
      if (timeUp) {
        whenIdle(readAheadSlice);
        return;
      }
      entryOf(all[index], list.elementAt(index));
      timeUp = performance.now() >= until;
    }
    readingAhead = false;
  }

  // The text nodes of message `index`'s bubble `element`, which is in the
  // document (by default the one there now).
  function shownOf(index, element = list.elementAt(index)) {
    const entry = read.get(folded.of[index]);
    if (entry.nodesOf?.element !== element) entry.nodesOf = { element, shown: shownTextOf(element, true) };
    return entry.nodesOf.shown;
  }

  // Every message's folded text, read when unread.
  function foldedTexts() {
    const messages = list.messages();
    if (folded.of !== messages) {
      const texts = messages.map((message, index) => entryOf(message, list.elementAt(index)).folded);
      folded = { of: messages, texts };
    }
    return folded.texts;
  }

  // The index of the first bubble in the document whose bottom is below
  // `y` in the scrolled content, or the window's end. The bubbles stand one
  // under the other, so their bottoms are in order: a binary search reads a
  // few of them (each read of an offset costs WebKit a layout check).
  function firstBubbleEndingBelow(y) {
    let [low, high] = list.windowRange();
    while (low < high) {
      const middle = (low + high) >>> 1;
      const element = list.elementAt(middle);
      if (element.offsetTop + element.offsetHeight > y) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  // The first bubble at least partly below the top of the visible area.
  function firstBubbleInView() {
    const [first, end] = list.windowRange();
    const index = firstBubbleEndingBelow(container.scrollTop);
    return index === end ? first : index;
  }

  // Finds every match; the current one becomes the first at or after
  // `held` (a place in a message's folded text).
  function match(held) {
    found.search(foldedTexts(), foldedQuery);
    const total = found.total();
    if (total === 0) {
      current = -1;
      return;
    }
    const at = found.firstFrom(held.bubble, held.start);
    current = at === total ? 0 : at;
  }

  // The match's boundaries, or null when its message is out of the document.
  function boundariesFor(index) {
    const bubble = found.messageOf(index);
    if (list.elementAt(bubble) === null) return null;
    const [start, end] = found.bounds(index);
    return boundariesOf(shownOf(bubble), start, end);
  }

  // The bubbles in the document within one screen above and below the
  // visible part; all of them where the area has no layout.
  function bubblesNearView() {
    const [first, end] = list.windowRange();
    const height = container.clientHeight;
    if (height === 0 || first === end) return [first, end - 1];
    const top = container.scrollTop - height;
    const bottom = container.scrollTop + 2 * height;
    const from = Math.min(firstBubbleEndingBelow(top - 1), end - 1);
    let last = from;
    while (last + 1 < end && list.elementAt(last + 1).offsetTop <= bottom) last += 1;
    return [from, last];
  }

  function paint() {
    if (!highlights.available()) return;
    if (found.total() === 0) {
      highlights.clear();
      painted = null;
      return;
    }
    const [first, last] = bubblesNearView();
    const near = [];
    const [from] = found.messageRange(first);
    const [, to] = found.messageRange(last);
    for (let index = from; index < to; index += 1) {
      const boundaries = boundariesFor(index);
      if (boundaries !== null) near.push(new StaticRange(boundaries));
    }
    highlights.show(near, currentRange());
    painted = { first, last };
  }

  // Where on screen the top of the current match lies in `element`, message
  // `bubble`'s bubble just laid out; null when it cannot be told.
  function topOfCurrent(bubble, element) {
    const [start, end] = found.bounds(current);
    const range = liveRange(boundariesOf(shownOf(bubble, element), start, end));
    return typeof range?.getBoundingClientRect === 'function' ? range.getBoundingClientRect().top : null;
  }

  // Brings the current match into the middle of the message area when it
  // is out of sight, and a code block's text sideways when it must.
  function reveal() {
    if (current !== -1 && list.elementAt(found.messageOf(current)) === null) {
      const bubble = found.messageOf(current);
      list.bringIn(bubble, (element) => topOfCurrent(bubble, element));
    }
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
    return current === -1 ? null : liveRange(boundariesFor(current));
  }

  function heldPosition() {
    if (current !== -1) return { bubble: found.messageOf(current), start: found.foldedStart(current) };
    return { bubble: firstBubbleInView(), start: 0 };
  }

  return {
    readAhead() {
      if (readingAhead) return;
      readingAhead = true;
      whenIdle(readAheadSlice);
    },
    prepare() {
      foldedTexts();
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
      const total = found.total();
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
      // Messages the conversation has let go of since must not be kept
      // alive here.
      folded = { of: [], texts: [] };
      found.clear();
      current = -1;
      painted = null;
      highlights.clear();
    },
    status: () => ({ current: current + 1, total: found.total() }),
    currentRange,
  };
}
