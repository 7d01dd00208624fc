import { describe, expect, it } from 'vitest';
import { createBubbleCache } from '../../../../src/views/chat/bubble-cache.js';

// Runs the steps against a cache of `budget` and returns what it forgot, in order.
function forgotten(budget, steps) {
  const dropped = [];
  const cache = createBubbleCache(budget, (key) => dropped.push(key));
  for (const [call, key, weight] of steps) cache[call](key, weight);
  return { dropped, size: cache.size };
}

describe('bubble cache', () => {
  it.each([
    { name: 'keeps what fits its budget', steps: [['put', 'a', 4], ['put', 'b', 6]], dropped: [], size: 2 },
    { name: 'drops the oldest until the weight fits', steps: [['put', 'a', 4], ['put', 'b', 3], ['put', 'c', 8]], dropped: ['a', 'b'], size: 1 },
    { name: 'counts a key taken back out no more', steps: [['put', 'a', 8], ['take', 'a'], ['put', 'b', 9]], dropped: [], size: 1 },
    { name: 'weighs a key put again by its new weight, as the newest', steps: [['put', 'a', 2], ['put', 'b', 2], ['put', 'a', 5], ['put', 'c', 4]], dropped: ['b'], size: 2 },
    { name: 'lets a key heavier than the budget go at once', steps: [['put', 'a', 2], ['put', 'big', 11]], dropped: ['a', 'big'], size: 0 },
  ])('$name', ({ steps, dropped, size }) => {
    expect(forgotten(10, steps)).toEqual({ dropped, size });
  });

  it('stays within its budget however many bubbles leave', () => {
    const dropped = [];
    const cache = createBubbleCache(1000, (key) => dropped.push(key));
    for (let key = 0; key < 5000; key += 1) cache.put(key, 4 + (key % 7) * 100);
    expect(cache.size).toBeLessThan(10);
    expect(dropped.length + cache.size).toBe(5000);
  });

  it('forgets everything on clear', () => {
    const { dropped } = forgotten(10, [['put', 'a', 1], ['put', 'b', 1], ['clear']]);
    expect(dropped).toEqual(['a', 'b']);
  });
});
