// The message area. However long the conversation, only a window of its
// messages is in the document: the last screens of it when it opens, more as
// the reader scrolls toward either end, and those far out of view leave
// again, so the engine lays out and paints a few screens rather than the
// whole history. Bringing messages in above the view keeps what the reader
// looks at where it was: the first message in view is held at its offset.
//
// Within the window the bubbles are kept in step with as little DOM work as
// the change needs: a streamed reply that grew by a piece has only that
// piece rendered into its bubble; anything else draws anew from the first
// message that differs.
import { translator } from '../../text/i18n.js';
import { shownCode, showCopied } from './copy-buttons.js';
import { bubbleFor, markInterrupted, streamGrowth } from './message-bubble.js';
import { createBubbleCache } from './bubble-cache.js';

// Messages are brought in while fewer than this many screens of them are
// beyond the view on a side, and leave once they are further than
// LEAVE_SCREENS away; the gap between the two keeps a reader scrolling to
// and fro from bringing the same messages in and out.
const BRING_IN_SCREENS = 1;
const LEAVE_SCREENS = 3;
// Messages brought in at a time. Laying out a message's text is most of
// what bringing it in costs in WebKitGTK (4 to 5 ms for a reply of 1 to
// 2 KB), so a few at a time spread that over the frames of a scroll.
const BATCH = 2;
// Once the view itself is covered, messages for the margin beyond it are
// brought in for this long in one go; the rest come in the next frame.
const FILL_BUDGET_MS = 8;
// A reader at the end sees up to this many new messages appended in place;
// more are laid out afresh from the end.
const APPENDED_IN_PLACE = 8;
// Where the area has no layout (a document nobody draws) there is no
// screen to fill: the window is this many of the last messages.
const UNLAID_WINDOW = 40;
// Bubbles kept for messages that left the document, weighed by the length
// of their text: a dozen long replies, a score of screens beyond the window.
const CACHED_TEXT_LENGTH = 50_000;
// A scroll position this close to the end counts as the end.
const END_SLACK_PX = 2;

// Two messages that show the same: a history loaded again gives new objects
// for the messages it had.
const sameMessage = (a, b) => a.role === b.role && a.text === b.text;

/**
 * Keeps `container` showing the messages. `copyText(text)` puts text on the
 * clipboard and resolves with whether it did; the Copy buttons call it.
 */
export function createMessageList(container, { copyText = async () => false } = {}) {
  // One record per message: the message and, while it is in the window or
  // the cache, its bubble ({ message, element, item, stream }).
  let records = [];
  // The window: records[start] to records[end - 1] are in the document.
  let start = 0;
  let end = 0;
  const recordOfItem = new WeakMap();
  const cache = createBubbleCache(CACHED_TEXT_LENGTH, (record) => {
    record.bubble = null;
  });
  // The page's language as of the latest show(), for buttons made between two.
  let language = 'ko';
  const t = (key, values) => translator(language)(key, values);

  // A code block's button copies the block as shown; a message's, its text
  // as it came: the user's as typed, the agent's as the Markdown it sent.
  function textToCopy(button) {
    if (button.classList.contains('code-copy')) return shownCode(button.parentElement.querySelector('pre'));
    return recordOfItem.get(button.closest('.msg-item'))?.message.text ?? null;
  }

  container.addEventListener('click', async (event) => {
    const button = event.target.closest?.('.code-copy, .msg-copy');
    if (!button || !container.contains(button)) return;
    const text = textToCopy(button);
    if (typeof text !== 'string') return;
    if (await copyText(text)) showCopied(button, t);
  });

  const hasLayout = () => container.clientHeight > 0;
  const itemAt = (index) => records[index].bubble.item;

  // The record's item, made when it has none, out of the cache, numbered.
  function itemFor(index) {
    const record = records[index];
    cache.take(record);
    if (record.bubble === null) {
      record.bubble = bubbleFor(record.message, t);
      markInterrupted(record.bubble, t);
      recordOfItem.set(record.bubble.item, record);
    }
    const { item } = record.bubble;
    item.setAttribute('aria-posinset', String(index + 1));
    item.setAttribute('aria-setsize', String(records.length));
    return item;
  }

  function itemsFor(from, to) {
    const fragment = document.createDocumentFragment();
    for (let index = from; index < to; index += 1) fragment.append(itemFor(index));
    return fragment;
  }

  function leave(index) {
    const record = records[index];
    record.bubble.item.remove();
    cache.put(record, String(record.message.text).length + 1);
  }

  // The first message in view and how far its top is below the area's top;
  // null with no message in the document.
  function anchorNow() {
    if (start === end) return null;
    const top = container.getBoundingClientRect().top;
    let low = start;
    let high = end - 1;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (itemAt(middle).getBoundingClientRect().bottom > top) high = middle;
      else low = middle + 1;
    }
    return { index: low, offset: itemAt(low).getBoundingClientRect().top - top };
  }

  function restore(anchor) {
    if (anchor === null || anchor.index < start || anchor.index >= end) return;
    const offset = itemAt(anchor.index).getBoundingClientRect().top - container.getBoundingClientRect().top;
    container.scrollTop += offset - anchor.offset;
  }

  function scrollToEnd() {
    container.scrollTop = container.scrollHeight;
  }

  const spaceAbove = () => container.scrollTop;
  const spaceBelow = () => container.scrollHeight - container.scrollTop - container.clientHeight;

  function bringInAbove() {
    const anchor = anchorNow();
    const from = Math.max(0, start - BATCH);
    container.insertBefore(itemsFor(from, start), container.firstChild);
    start = from;
    restore(anchor);
  }

  function bringInBelow() {
    const to = Math.min(records.length, end + BATCH);
    container.append(itemsFor(end, to));
    end = to;
  }

  // Takes out the messages far out of view on either side, but never the
  // one holding the keyboard. Every position is read before the first
  // removal: a read after a change to the document makes the engine lay the
  // window out again, once per message let go.
  function trim() {
    const area = container.getBoundingClientRect();
    const reach = LEAVE_SCREENS * container.clientHeight;
    const holdsFocus = (index) => itemAt(index).contains(document.activeElement);
    let first = start;
    while (first < end - 1 && itemAt(first).getBoundingClientRect().bottom < area.top - reach && !holdsFocus(first)) {
      first += 1;
    }
    let last = end;
    while (last - 1 > first && itemAt(last - 1).getBoundingClientRect().top > area.bottom + reach && !holdsFocus(last - 1)) {
      last -= 1;
    }
    const anchor = first > start ? anchorNow() : null;
    for (let index = last; index < end; index += 1) leave(index);
    end = last;
    if (anchor === null) return;
    for (let index = start; index < first; index += 1) leave(index);
    start = first;
    restore(anchor);
  }

  // Brings messages in until `margin` of them lies beyond the view on each
  // side (or the conversation ends there). An edge of the view left bare is
  // always filled; the margin only for `budgetMs`. Whether it got there.
  function bringInAround(margin, budgetMs) {
    const started = performance.now();
    const mayGoOn = (space) => space <= 0 || performance.now() - started < budgetMs;
    while (start > 0 && spaceAbove() < margin) {
      if (!mayGoOn(spaceAbove())) return false;
      bringInAbove();
    }
    while (end < records.length && spaceBelow() < margin) {
      if (!mayGoOn(spaceBelow())) return false;
      bringInBelow();
    }
    return true;
  }

  let fillFrame = 0;
  function fillNextFrame() {
    if (fillFrame !== 0) return;
    fillFrame = requestAnimationFrame(() => {
      fillFrame = 0;
      fill();
    });
  }

  // Brings messages in until a screen of them is beyond the view on each
  // side, within a frame's budget beyond what the view shows, and lets the
  // far ones go.
  function fill(budgetMs = FILL_BUDGET_MS) {
    if (!hasLayout()) {
      if (end - start < UNLAID_WINDOW && start > 0) {
        const from = Math.max(0, end - UNLAID_WINDOW);
        container.insertBefore(itemsFor(from, start), container.firstChild);
        start = from;
      }
      return;
    }
    if (!bringInAround(BRING_IN_SCREENS * container.clientHeight, budgetMs)) fillNextFrame();
    trim();
  }

  function clearWindow() {
    for (let index = start; index < end; index += 1) leave(index);
    start = 0;
    end = 0;
  }

  // Puts the window around message `index`, its top `offset` below the
  // area's top; at the end of the conversation when `offset` is null. Unless
  // `margins` says now, only what fills the view comes in at once and the
  // margins wait for the next frame, so that a jump costs the laying out of
  // one screen. `offsetFor(bubble)`, when given, picks the offset once the
  // message is laid out: a place deep in a long message can then be shown
  // without laying out other messages first.
  function placeWindow(index, offset, margins = 'later', offsetFor = null) {
    clearWindow();
    if (records.length === 0) return;
    start = index;
    end = index + 1;
    container.append(itemFor(index));
    if (offset === null) {
      if (end < records.length) bringInBelow();
      while (end < records.length && !hasLayout()) bringInBelow();
      scrollToEnd();
    } else if (hasLayout()) {
      restore({ index, offset: 0 });
      if (offsetFor !== null) offset = offsetFor(records[index].bubble) ?? offset;
      if (margins === 'now') fill(Infinity);
      while (start > 0 && spaceAbove() < offset) bringInAbove();
      const reach = () => itemAt(end - 1).getBoundingClientRect().bottom - itemAt(index).getBoundingClientRect().top;
      while (end < records.length && reach() < container.clientHeight - offset) bringInBelow();
      restore({ index, offset });
    }
    fill(margins === 'now' ? Infinity : 0);
  }

  function placeAtEnd() {
    const last = records.length - 1;
    placeWindow(Math.max(0, hasLayout() ? last : last - UNLAID_WINDOW + 1), null);
    scrollToEnd();
  }

  // Whether `record` can go on standing for `message`: its bubble, if it has
  // one, updated when the message is a streamed reply grown.
  function keepFor(record, message) {
    if (record.bubble === null) {
      const sameStream = message.streamId !== undefined && message.streamId === record.message.streamId;
      if (sameStream) record.message = message;
      return sameStream;
    }
    const growth = streamGrowth(record.bubble, message);
    if (growth === null) return false;
    record.bubble.stream.push(growth);
    if (message.done && !record.bubble.message.done) record.bubble.stream.finish();
    record.bubble.message = message;
    record.message = message;
    markInterrupted(record.bubble, t);
    return true;
  }

  function renumber() {
    for (let index = start; index < end; index += 1) itemAt(index).setAttribute('aria-setsize', String(records.length));
  }

  // The settled messages as of the latest show(): while they are the same
  // list, only the streamed reply after them can have changed.
  let shownSettled = null;
  // Every message in order, made when first asked for after a show(), so
  // that a reader can tell by its identity whether any message changed.
  let messagesInOrder = null;

  /**
   * Brings the list in line with `messages` and then `streaming`, the reply
   * being streamed (or null), their notes in `language`. Only bubbles whose
   * message changed are touched, unless the language did. A reader at the
   * end stays at the end; one scrolled up stays where they are, through a
   * history loaded again too.
   */
  function show(messages, streaming, shownLanguage) {
    messagesInOrder = null;
    const count = messages.length + (streaming === null ? 0 : 1);
    const messageAt = (index) => (index < messages.length ? messages[index] : streaming);
    const following = end === records.length && (!hasLayout() || spaceBelow() <= END_SLACK_PX);
    const anchor = following ? null : anchorNow();
    if (shownLanguage !== language) {
      language = shownLanguage;
      // Bubbles off the document would keep the old language's names.
      cache.clear();
      for (let index = start; index < end; index += 1) markInterrupted(records[index].bubble, t);
    }
    let index = messages === shownSettled ? Math.min(records.length, messages.length) : 0;
    shownSettled = messages;
    for (; index < records.length && index < count; index += 1) {
      if (records[index].message !== messageAt(index) && !keepFor(records[index], messageAt(index))) break;
    }
    const anchorMessage = anchor !== null && anchor.index >= index ? records[anchor.index].message : null;
    for (let gone = index; gone < records.length; gone += 1) {
      if (gone >= start && gone < end) records[gone].bubble.item.remove();
      cache.take(records[gone]);
    }
    records.length = index;
    end = Math.min(end, index);
    start = Math.min(start, end);
    for (; index < count; index += 1) records.push({ message: messageAt(index), bubble: null });

    const appended = records.length - end;
    if (following && start < end && appended <= APPENDED_IN_PLACE) {
      container.append(itemsFor(end, records.length));
      end = records.length;
      renumber();
      scrollToEnd();
      fill();
    } else if (following || anchor === null) {
      placeAtEnd();
    } else if (anchorMessage === null) {
      renumber();
      restore(anchor);
      fill();
    } else if (anchor.index < records.length && sameMessage(records[anchor.index].message, anchorMessage)) {
      // The messages above come back as they were, so the reader's message
      // returns to the same fraction of a pixel.
      placeWindow(anchor.index, anchor.offset, 'now');
    } else {
      placeAtEnd();
    }
    // A feed is made of its articles: a conversation without messages is
    // no feed yet.
    if (records.length > 0) container.setAttribute('role', 'feed');
    else container.removeAttribute('role');
  }

  // Moves the keyboard to message `index`, bringing it in first.
  function focusMessage(index) {
    const target = Math.max(0, Math.min(records.length - 1, index));
    if (target < start || target >= end) placeWindow(target, 0);
    itemAt(target).focus();
    fill();
  }

  // In the list, PageUp and PageDown go to the previous and next message,
  // Home and End to the first and the last.
  const KEY_MOVES = {
    PageUp: (at) => at - 1,
    PageDown: (at) => at + 1,
    Home: () => 0,
    End: () => records.length - 1,
  };

  container.addEventListener('keydown', (event) => {
    const move = KEY_MOVES[event.key];
    const item = event.target.closest?.('.msg-item');
    if (!move || !item || event.altKey || event.ctrlKey || event.metaKey) return;
    const record = recordOfItem.get(item);
    const at = records.indexOf(record, start);
    if (at === -1) return;
    event.preventDefault();
    focusMessage(move(at));
  });

  // Scrolling toward an edge of the window brings more in; the engine sends
  // one scroll event a frame at most.
  let filling = false;
  container.addEventListener(
    'scroll',
    () => {
      if (filling) return;
      filling = true;
      try {
        fill();
      } finally {
        filling = false;
      }
    },
    { passive: true },
  );

  return {
    show,
    isEmpty: () => records.length === 0,
    // Each message, in order: the same array until show() is called again.
    messages: () => {
      messagesInOrder ??= records.map((record) => record.message);
      return messagesInOrder;
    },
    // Message `index`'s bubble element while it is in the document, or null.
    elementAt: (index) => (index >= start && index < end ? records[index].bubble.element : null),
    // The messages in the document: [first, end).
    windowRange: () => [start, end],
    /**
     * Puts message `index` in the document and returns its bubble. Its top
     * goes a third of the way down the view; or, when `placeIn(element)`
     * tells where on screen a place of the laid-out bubble's element lies,
     * that place goes to the middle of the view, as near as a message
     * taller than the view can go while covering the view alone: no other
     * message is then laid out before the frame.
     */
    bringIn(index, placeIn = null) {
      const offsetFor = placeIn && (({ item, element }) => {
        const placeTop = placeIn(element);
        if (!Number.isFinite(placeTop)) return null;
        const view = container.clientHeight;
        const box = item.getBoundingClientRect();
        const middle = view / 2 - (placeTop - box.top);
        return box.height < view ? middle : Math.min(0, Math.max(view - box.height, middle));
      });
      if (index < start || index >= end) placeWindow(index, container.clientHeight / 3, 'later', offsetFor);
      return records[index].bubble.element;
    },
    focusMessage,
  };
}
