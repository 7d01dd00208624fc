import { beforeEach, describe, expect, it } from 'vitest';
import {
  MAX_DRAFT_BYTES,
  MAX_STORED_DRAFTS,
  draftStorageKey,
  openDraftStorage,
} from '../../../src/platform/draft-storage.js';

const key = (conversationId, account = 'kim', workspace = 'w1') => draftStorageKey(account, workspace, conversationId);
const value = (text, editedAt = 1) => JSON.stringify({ text, editedAt });
const storedKeys = () => Object.keys({ ...localStorage }).filter((each) => each.startsWith('nm_draft:'));
const utf8Bytes = (text) => new TextEncoder().encode(text).length;

// A clock that moves one step for each draft written.
function steppingClock(start = 1000) {
  let time = start;
  return () => {
    time += 1;
    return time;
  };
}

beforeEach(() => localStorage.clear());

describe('bounds', () => {
  it('keeps at most 200 drafts, dropping the least recently edited first, in any account', () => {
    const storage = openDraftStorage({ now: steppingClock() });
    storage.save('lee', 'w9', [['oldest', 'from another account']]);
    for (let index = 0; index < MAX_STORED_DRAFTS; index += 1) storage.save('kim', 'w1', [[`c${index}`, `text ${index}`]]);
    expect(storedKeys()).toHaveLength(MAX_STORED_DRAFTS);
    expect(localStorage.getItem(key('oldest', 'lee', 'w9'))).toBeNull();
    // Editing an old draft makes it the newest.
    storage.save('kim', 'w1', [['c0', 'edited']]);
    storage.save('kim', 'w1', [['one more', 'text']]);
    expect(localStorage.getItem(key('c0'))).not.toBeNull();
    expect(localStorage.getItem(key('c1'))).toBeNull();
  });

  it('reads back only the newest 200 of what an earlier run left', () => {
    for (let index = 0; index < MAX_STORED_DRAFTS + 5; index += 1) localStorage.setItem(key(`c${index}`), value(`t${index}`, index));
    const drafts = openDraftStorage().draftsOf('kim', 'w1');
    expect(drafts).toHaveLength(MAX_STORED_DRAFTS);
    expect(drafts.map(([id]) => id)).not.toContain('c4');
    expect(drafts.map(([id]) => id)).toContain('c5');
    expect(storedKeys()).toHaveLength(MAX_STORED_DRAFTS);
  });

  it.each([
    ['ASCII', 'a'],
    ['three-byte characters', '한'],
    ['four-byte characters cut at the bound', '😀'],
  ])('stores a draft over 64 KiB cut at the bound, never inside a character (%s)', (_name, unit) => {
    const storage = openDraftStorage();
    const long = unit.repeat(Math.ceil((MAX_DRAFT_BYTES + 7) / utf8Bytes(unit)) + 1);
    storage.save('kim', 'w1', [['c', `x${long}`]]);
    const { text } = JSON.parse(localStorage.getItem(key('c')));
    expect(utf8Bytes(text)).toBeLessThanOrEqual(MAX_DRAFT_BYTES);
    expect(utf8Bytes(text)).toBeGreaterThan(MAX_DRAFT_BYTES - 4);
    expect(`x${long}`.startsWith(text)).toBe(true);
    expect(text).not.toMatch(/[\uD800-\uDBFF]$/);
    expect(openDraftStorage().draftsOf('kim', 'w1')).toEqual([['c', text]]);
  });

  it('makes room when the engine\'s quota refuses a write, oldest first', () => {
    // A storage of 3 values at most, as a full quota behaves.
    const values = new Map();
    const quotaStorage = {
      get length() {
        return values.size;
      },
      key: (index) => [...values.keys()][index] ?? null,
      getItem: (name) => values.get(name) ?? null,
      removeItem: (name) => values.delete(name),
      setItem(name, text) {
        if (!values.has(name) && values.size >= 3) throw new DOMException('full', 'QuotaExceededError');
        values.set(name, text);
      },
    };
    const storage = openDraftStorage({ storage: quotaStorage, now: steppingClock() });
    storage.save('kim', 'w1', [['a', '1'], ['b', '2'], ['c', '3']]);
    storage.save('kim', 'w1', [['d', '4']]);
    expect([...values.keys()].sort()).toEqual([key('b'), key('c'), key('d')].sort());
    expect(storage.draftsOf('kim', 'w1').map(([id]) => id).sort()).toEqual(['b', 'c', 'd']);
  });

  it('a storage that refuses everything leaves the page working', () => {
    const refusing = {
      get length() {
        throw new Error('no storage');
      },
      setItem() {
        throw new Error('no storage');
      },
      removeItem() {
        throw new Error('no storage');
      },
    };
    const storage = openDraftStorage({ storage: refusing });
    expect(() => storage.save('kim', 'w1', [['a', 'text'], ['b', '']])).not.toThrow();
    expect(storage.draftsOf('kim', 'w1')).toEqual([]);
  });
});

describe('damaged storage', () => {
  it.each([
    ['a value that is not JSON', key('c'), '{"text": "x", '],
    ['a value that is not an object', key('c'), '["x", 1]'],
    ['null', key('c'), 'null'],
    ['a text that is not a string', key('c'), JSON.stringify({ text: 7, editedAt: 1 })],
    ['an empty text', key('c'), value('')],
    ['no time', key('c'), JSON.stringify({ text: 'x' })],
    ['a time that is not a number', key('c'), JSON.stringify({ text: 'x', editedAt: '1' })],
    ['a text over the bound', key('c'), value('a'.repeat(MAX_DRAFT_BYTES + 1))],
    ['a huge value', key('c'), `{"text":"x","editedAt":1,"pad":"${'a'.repeat(MAX_DRAFT_BYTES * 7)}"}`],
    ['a key that is not JSON', 'nm_draft:kim/w1/c', value('x')],
    ['a key of two parts', `nm_draft:${JSON.stringify(['kim', 'w1'])}`, value('x')],
    ['a key with a number in it', `nm_draft:${JSON.stringify(['kim', 'w1', 3])}`, value('x')],
    ['a huge key', key('c'.repeat(10_000)), value('x')],
  ])('%s is ignored and removed; the sound drafts beside it are read', (_name, damagedKey, damagedValue) => {
    localStorage.setItem(damagedKey, damagedValue);
    localStorage.setItem(key('sound'), value('kept'));
    localStorage.setItem('nm_lang', 'en');
    const storage = openDraftStorage();
    expect(storage.draftsOf('kim', 'w1')).toEqual([['sound', 'kept']]);
    expect(localStorage.getItem(damagedKey)).toBeNull();
    expect(localStorage.getItem('nm_lang')).toBe('en');
  });

  it('conversation ids that look like object members are plain keys', () => {
    const storage = openDraftStorage();
    storage.save('kim', 'w1', [['__proto__', 'p'], ['constructor', 'c']]);
    expect(openDraftStorage().draftsOf('kim', 'w1').sort()).toEqual([['__proto__', 'p'], ['constructor', 'c']]);
  });
});

describe('accounts', () => {
  it('forgetting an account removes its drafts in every workspace and nothing else', () => {
    const storage = openDraftStorage();
    storage.save('kim', 'w1', [['a', 'one']]);
    storage.save('kim', 'w2', [['b', 'two']]);
    storage.save('lee', 'w1', [['a', 'lee\'s']]);
    storage.forgetAccount('kim');
    expect(storedKeys()).toEqual([key('a', 'lee', 'w1')]);
    expect(storage.draftsOf('kim', 'w1')).toEqual([]);
    expect(storage.draftsOf('lee', 'w1')).toEqual([['a', 'lee\'s']]);
  });
});
