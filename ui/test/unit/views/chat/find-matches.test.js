import { describe, expect, it } from 'vitest';
import { createMatchIndex, searchableText } from '../../../../src/views/chat/find-matches.js';
import { foldForSearch, foldQuery } from '../../../../src/views/chat/search-text.js';

// Every match an index holds, as [message, start, end] in original offsets.
function listed(index) {
  return Array.from({ length: index.total() }, (_, at) => [index.messageOf(at), ...index.bounds(at)]);
}

// The matches a fresh index finds for `query` in `texts`.
function fresh(texts, query) {
  const index = createMatchIndex();
  index.search(texts, query);
  return listed(index);
}

// The same, written plainly: indexOf from the end of each match, in the
// folded text, mapped back to the original.
function plainly(texts, query) {
  const found = [];
  texts.forEach(({ folded, starts, ends }, message) => {
    if (query === '') return;
    for (let at = folded.indexOf(query); at !== -1; at = folded.indexOf(query, at + query.length)) {
      found.push(starts === null ? [message, at, at + query.length] : [message, starts[at], ends[at + query.length - 1]]);
    }
  });
  return found;
}

// Types each query of `steps` into one index, letter by letter, over the
// texts of that step, checking after every keystroke; a step marked `again`
// searches its whole query once, as when the messages change under a query.
function typeAndCheck(steps) {
  const index = createMatchIndex();
  for (const { texts, query, again = false } of steps) {
    const typed = [...query];
    for (let length = again ? typed.length : 1; length <= typed.length; length += 1) {
      const folded = foldQuery(typed.slice(0, length).join(''));
      index.search(texts, folded);
      const expected = plainly(texts, folded);
      expect(listed(index), `"${folded}"`).toEqual(expected);
      expect(fresh(texts, folded)).toEqual(expected);
    }
  }
}

// Texts with their counts, as find keeps them: a one-letter query is then
// counted and its places found per message when asked for.
const fold = (...texts) => texts.map(searchableText);

describe('matches kept from one keystroke to the next', () => {
  const overlapping = fold('aaaa', 'abab abab', 'aaa aaaaa', 'aaab');
  const accented = fold('Résumé and resume', 'RESUMES, résumés', 'ré-sumé');
  it.each([
    // A longer query's matches start where the shorter one's places are,
    // overlapping ones included: "aa" in "aaaa" is at 0 and 2, not 1, but
    // "aaa" is then at 0 only, and checking from 1 would be wrong.
    ['overlapping places', [
      { texts: overlapping, query: 'aaaaa' },
      { texts: overlapping, query: 'abab' },
      { texts: overlapping, query: 'aab' },
    ]],
    ['accents folded in text and query', [{ texts: accented, query: 'résumés' }, { texts: accented, query: 'resumes' }]],
    ['a combining mark typed after its letter', [{ texts: accented, query: 're\u0301sume\u0301' }]],
    ['Korean and an emoji', [{ texts: fold('검색 결과 😀 검색', '결과'), query: '검색 결과' }, { texts: fold('😀😀 a😀'), query: '😀😀' }]],
    ['a message that changed between keystrokes', [
      { texts: fold('one two', 'two three'), query: 'tw' },
      { texts: fold('one two', 'twin two'), query: 'tw', again: true },
      { texts: fold('one two', 'twofold'), query: 'two', again: true },
      { texts: fold('one two', 'twofold'), query: 'twof', again: true },
    ]],
    ['messages added and taken away', [
      { texts: fold('alpha', 'alpine'), query: 'al' },
      { texts: fold('zero', 'alpha', 'alpine', 'alps'), query: 'alp' },
      { texts: fold('alpine'), query: 'alpi' },
    ]],
    ['a query shortened, then grown into another', [
      { texts: fold('worker works', 'word'), query: 'work' },
      { texts: fold('worker works', 'word'), query: 'wo' },
      { texts: fold('worker works', 'word'), query: 'word' },
    ]],
    ['nothing found, then found again', [{ texts: fold('abc'), query: 'abx' }, { texts: fold('abc'), query: 'abc' }]],
  ])('gives a fresh search\'s matches: %s', (_name, steps) => {
    typeAndCheck(steps);
  });

  it('gives a fresh search\'s matches over many texts of two letters', () => {
    // A fixed sequence of pseudo-random texts: "a" and "b" overlap often.
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const word = (length) => Array.from({ length }, () => (random() < 0.6 ? 'a' : 'b')).join('');
    for (let round = 0; round < 40; round += 1) {
      const texts = fold(...Array.from({ length: 5 }, () => word(Math.floor(random() * 30))));
      typeAndCheck([{ texts, query: word(1 + Math.floor(random() * 6)) }]);
    }
  });

  it.each([
    ['counted', searchableText, 'a'],
    ['searched', foldForSearch, 'a'],
    ['searched for two letters', foldForSearch, 'a '],
  ])('finds the first match from a place, and each match\'s message: %s', (_name, prepare, query) => {
    const index = createMatchIndex();
    index.search(['x a a ', '', 'na h', 'a '].map(prepare), query);
    expect(listed(index)).toEqual([[0, 2, 2 + query.length], [0, 4, 4 + query.length], [2, 1, 1 + query.length], [3, 0, query.length]]);
    expect([[0, 0], [0, 3], [0, 5], [1, 0], [2, 1], [2, 2], [3, 1], [4, 0]].map(([m, at]) => index.firstFrom(m, at)))
      .toEqual([0, 1, 2, 2, 2, 3, 4, 4]);
    expect([0, 1, 2, 3].map((m) => index.messageRange(m))).toEqual([[0, 2], [2, 2], [2, 3], [3, 4]]);
    index.clear();
    expect(index.total()).toBe(0);
  });
});
