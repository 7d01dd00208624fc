// Matching for find in the conversation: case is ignored, and so are
// accents (é finds e and e finds é), by comparing texts folded to lower
// case with their combining marks taken off. Folding can change a text's
// length, so a folded text keeps, for each of its code units, where its
// character starts and ends in the original. No DOM here.

const COMBINING_MARKS = /\p{M}/gu;
const ASCII_ONLY = /^[\0-\x7f]*$/;
const FIRST_HANGUL_SYLLABLE = 0xac00;
const LAST_HANGUL_SYLLABLE = 0xd7a3;

// One character folded: lower case, decomposed, marks dropped. A Hangul
// syllable is kept whole: decomposed it would let half a syllable match.
function foldCharacter(character, codePoint) {
  if (codePoint < 0x80) return character.toLowerCase();
  if (codePoint >= FIRST_HANGUL_SYLLABLE && codePoint <= LAST_HANGUL_SYLLABLE) return character;
  return character.toLowerCase().normalize('NFD').replace(COMBINING_MARKS, '');
}

/**
 * `text` folded for matching. `starts` and `ends` give, for each code unit
 * of `folded`, the original character's bounds; both are null when folding
 * kept every offset (text in ASCII).
 */
export function foldForSearch(text) {
  if (ASCII_ONLY.test(text)) return { folded: text.toLowerCase(), starts: null, ends: null };
  let folded = '';
  const starts = [];
  const ends = [];
  for (let index = 0; index < text.length; ) {
    const codePoint = text.codePointAt(index);
    const width = codePoint > 0xffff ? 2 : 1;
    const part = foldCharacter(text.slice(index, index + width), codePoint);
    folded += part;
    // A mark on its own folds to nothing; it goes with the letter it sits on.
    if (part === '' && ends.length > 0) ends[ends.length - 1] = index + width;
    for (let unit = 0; unit < part.length; unit += 1) {
      starts.push(index);
      ends.push(index + width);
    }
    index += width;
  }
  // Kept for every message read, often before anyone searches: four bytes
  // an offset rather than a growable array's eight and more.
  return { folded, starts: Int32Array.from(starts), ends: Int32Array.from(ends) };
}

/** The query as foldForSearch folds texts; offsets are not needed for it. */
export function foldQuery(query) {
  return foldForSearch(query).folded;
}
