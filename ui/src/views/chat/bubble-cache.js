// The bubbles of messages that have left the document, kept a while so that
// scrolling back does not render them again. Bounded by what they hold,
// weighed by the caller (the length of each message's text: a bubble's
// nodes grow with it), the least recently left going first; a bubble dropped
// is rendered anew when its message comes back. A bound by count let a long
// session of long replies keep hundreds of large bubbles.

/** Keeps entries up to `budget` in weight; `forget(key)` is told of each one dropped. */
export function createBubbleCache(budget, forget) {
  // A Map keeps insertion order: its first key is the oldest.
  const entries = new Map();
  let held = 0;

  function drop(key) {
    held -= entries.get(key);
    entries.delete(key);
  }

  return {
    put(key, weight) {
      if (entries.has(key)) drop(key);
      entries.set(key, weight);
      held += weight;
      while (held > budget) {
        const oldest = entries.keys().next().value;
        drop(oldest);
        forget(oldest);
      }
    },
    // The key is back in use: it is no longer the cache's to drop.
    take(key) {
      if (entries.has(key)) drop(key);
    },
    clear() {
      for (const key of entries.keys()) forget(key);
      entries.clear();
      held = 0;
    },
    get size() {
      return entries.size;
    },
  };
}
