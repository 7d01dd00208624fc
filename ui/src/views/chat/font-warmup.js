// Has the engine load, in idle time, the fonts of every script the open
// conversation is written in. A character that none of the page's fonts
// holds (Hangul on a page in English, an emoji) sends the engine looking
// through the system's fonts the first time one is laid out, and loading the
// one it finds: 10 to 15 ms in Chromium, taken by whichever frame first
// shows such a character. When that is a find jump or a scroll to an old
// message, the frame misses its deadline. Laid out here beforehand, in a
// hidden element of the message area, they cost the frames nothing.
//
// One character stands for each block of 256 code points the messages use:
// an engine keeps the font it found for a script, and a conversation in
// Korean uses some forty such blocks.
import { whenIdle } from './when-idle.js';

// Reading texts takes the page's idle time in slices of at most this long.
const SLICE_MS = 3;
const BLOCK_BITS = 8;
// Far more blocks than any conversation uses; the element never grows past it.
const MOST_BLOCKS = 1024;

const outsideAscii = /[^\0-\x7f]/gu;

/** Keeps a hidden element in `host` laid out with the scripts of the messages given to `messagesChanged`. */
export function createFontWarmup(host) {
  const sample = document.createElement('div');
  sample.className = 'font-warmup';
  sample.setAttribute('aria-hidden', 'true');
  host.append(sample);

  const blocks = new Set();
  const read = new WeakSet();
  let messages = [];
  let reading = false;

  function collect(text, found) {
    for (const [character] of String(text).matchAll(outsideAscii)) {
      const block = character.codePointAt(0) >> BLOCK_BITS;
      if (blocks.has(block) || blocks.size >= MOST_BLOCKS) continue;
      blocks.add(block);
      found.push(character);
    }
  }

  function readSlice(deadline) {
    const until = performance.now() + Math.min(deadline?.timeRemaining() ?? SLICE_MS, SLICE_MS);
    const found = [];
    let left = false;
    for (const message of messages) {
      if (read.has(message)) continue;
      if (performance.now() >= until) {
        left = true;
        break;
      }
      collect(message.text, found);
      read.add(message);
    }
    if (found.length > 0) {
      sample.append(found.join(''));
      // The layout is what makes the engine pick and load the fonts.
      void sample.getBoundingClientRect();
    }
    if (left) whenIdle(readSlice);
    else reading = false;
  }

  return {
    /**
     * The conversation's settled messages are now `list`. A reply being
     * streamed is left out: it is laid out piece by piece as it comes, and
     * its fonts are loaded by the time it settles.
     */
    messagesChanged(list) {
      messages = list;
      if (reading) return;
      reading = true;
      whenIdle(readSlice);
    },
  };
}
