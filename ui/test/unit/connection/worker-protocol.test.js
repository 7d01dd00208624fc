import { afterEach, describe, expect, it, vi } from 'vitest';
import { newMessageId } from '../../../src/connection/worker-protocol.js';

// 1700000000000 ms is "loyw3v28" in base 36.
const NOW = 1_700_000_000_000;
const NOW_IN_BASE_36 = 'loyw3v28';

afterEach(() => vi.restoreAllMocks());

describe('newMessageId', () => {
  it('is "c-", the time of its making in base 36, then at most four base-36 digits', () => {
    vi.spyOn(Date, 'now').mockReturnValue(NOW);
    for (let round = 0; round < 200; round += 1) {
      const id = newMessageId();
      expect(id).toMatch(/^c-[0-9a-z]{8,12}$/);
      expect(id.slice(2, 10)).toBe(NOW_IN_BASE_36);
    }
  });

  it.each([
    [0, ''],
    [0.5, 'i'],
    [0.999999, 'zzzy'],
  ])('takes its random part from the random number %s', (random, suffix) => {
    vi.spyOn(Date, 'now').mockReturnValue(NOW);
    vi.spyOn(Math, 'random').mockReturnValue(random);
    expect(newMessageId()).toBe(`c-${NOW_IN_BASE_36}${suffix}`);
  });

  it('differs between messages of one millisecond, and sorts by time across them', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(NOW);
    const sameTime = new Set(Array.from({ length: 200 }, () => newMessageId()));
    // Four random base-36 digits make a repeat among 200 rare (about 1 in 80).
    expect(sameTime.size).toBeGreaterThanOrEqual(198);
    const earlier = newMessageId();
    now.mockReturnValue(NOW + 1);
    expect(newMessageId() > earlier).toBe(true);
  });
});
