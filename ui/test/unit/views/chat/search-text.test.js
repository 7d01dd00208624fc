import { describe, expect, it } from 'vitest';
import { createMatchIndex } from '../../../../src/views/chat/find-matches.js';
import { foldForSearch, foldQuery } from '../../../../src/views/chat/search-text.js';

// Where `query` is found in `text`: each match as its [start, end) in the
// original text and the original text it covers.
function find(text, query) {
  const index = createMatchIndex();
  index.search([foldForSearch(text)], foldQuery(query));
  return Array.from({ length: index.total() }, (_, at) => {
    const [start, end] = index.bounds(at);
    return [start, end, text.slice(start, end)];
  });
}

describe('matches in a text folded for search', () => {
  it.each([
    ['case in ASCII', 'Hello HELLO hello', 'hELLo', [[0, 5, 'Hello'], [6, 11, 'HELLO'], [12, 17, 'hello']]],
    ['accented letters in the text', 'Résumé, resume', 'resume', [[0, 6, 'Résumé'], [8, 14, 'resume']]],
    ['accented letters in the query', 'naive NAÏVE', 'naïve', [[0, 5, 'naive'], [6, 11, 'NAÏVE']]],
    ['upper-case accented letters', 'ÇA VA, ça va', 'ca', [[0, 2, 'ÇA'], [7, 9, 'ça']]],
    // A decomposed é is two code units in the text: the match takes its mark along.
    ['a combining mark after the last letter', 'cafe\u0301 ok', 'cafe', [[0, 5, 'cafe\u0301']]],
    ['a combining mark inside the match', 'e\u0301te\u0301!', 'ete', [[0, 5, 'e\u0301te\u0301']]],
    ['a combining mark in the query', 'cafe', 'cafe\u0301', [[0, 4, 'cafe']]],
    // Offsets past a character outside the BMP (two code units) and past a
    // letter whose lower case is longer (İ is i and a dot above).
    ['after an emoji', '😀 Café', 'cafe', [[3, 7, 'Café']]],
    ['after a letter longer in lower case', 'İstanbul café', 'café', [[9, 13, 'café']]],
    ['an emoji itself', 'a 😀 b 😀', '😀', [[2, 4, '😀'], [7, 9, '😀']]],
    // A Hangul syllable is one letter: 하 is not the first half of 한.
    ['Hangul kept whole', '한국 하나 한', '하', [[3, 4, '하']]],
    ['Hangul next to accents', 'é한é', '한e', [[1, 3, '한é']]],
    ['matches do not overlap', 'aaaa', 'aa', [[0, 2, 'aa'], [2, 4, 'aa']]],
    ['an empty query', 'anything', '', []],
    ['no match', 'Résumé', 'resumes', []],
  ])('%s', (_name, text, query, expected) => {
    expect(find(text, query)).toEqual(expected);
  });
});
