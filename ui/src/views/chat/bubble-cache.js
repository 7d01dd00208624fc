// The bubbles of messages that have left the document, kept a while so that
// scrolling back does not render them again. Bounded by count, the least
// recently left going first; a bubble dropped is rendered anew when its
// message comes back.

/** `limit` entries at most; `forget(key)` is told of each one dropped. */
export function createBubbleCache(limit, forget) {
  // A Map keeps insertion order: its first key is the oldest.
  const entries = new Map();
  return {
    put(key) {
      entries.delete(key);
      entries.set(key, true);
      while (entries.size > limit) {
        const oldest = entries.keys().next().value;
        entries.delete(oldest);
        forget(oldest);
      }
    },
    // The key is back in use: it is no longer the cache's to drop.
    take(key) {
      entries.delete(key);
    },
    clear() {
      for (const key of entries.keys()) forget(key);
      entries.clear();
    },
    get size() {
      return entries.size;
    },
  };
}
