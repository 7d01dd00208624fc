// The matches of a find query over every message's folded text
// (search-text.js), kept between keystrokes. A query typed letter by letter
// mostly grows, and every place the longer query occurs is a place the
// shorter one occurred: so the places of the previous query are kept, all
// of them including those that overlap, and a grown query only checks its
// new letters at each of them instead of searching every text again. The
// matches reported are picked from those places as a fresh indexOf pass
// would pick them: in order, each one starting after the previous one ends.
// Positions are kept in folded text, in typed arrays grown by doubling,
// one range of them per message; a query's first letter can occur a
// hundred thousand times in a long conversation. A query of one letter
// finds the most, and needs no places to narrow from (its next letter
// makes a query rare enough to search afresh): its matches are only
// counted, from each text's counts of its ASCII code units, made once per
// text, and a message's places are found when something asks for them.
// No DOM here.
import { foldForSearch } from './search-text.js';

// Code units counted ahead in each text: ASCII, which most queries start with.
const COUNTED_UNITS = 128;

function unitCounts(folded) {
  const counts = new Int32Array(COUNTED_UNITS);
  for (let index = 0; index < folded.length; index += 1) {
    const unit = folded.charCodeAt(index);
    if (unit < COUNTED_UNITS) counts[unit] += 1;
  }
  return counts;
}

/** A message's text made ready for search: folded (search-text.js), with its counts. */
export function searchableText(text) {
  const folded = foldForSearch(text);
  return { ...folded, counts: unitCounts(folded.folded) };
}

// A list of positions grouped by message: positions of message m are
// `at[from[m]]` to `at[from[m + 1] - 1]`.
function emptyGroups() {
  return { from: new Int32Array(1), at: new Int32Array(0), size: 0 };
}

// Writes a list of positions grouped by message into the arrays of
// `groups`, which a list no longer needed lends, growing them as needed.
class GroupsWriter {
  constructor(groups, messageCount) {
    this.at = groups.at;
    this.size = 0;
    this.from = groups.from.length >= messageCount + 1 ? groups.from : new Int32Array(messageCount + 1);
  }

  push(position) {
    if (this.size === this.at.length) {
      const grown = new Int32Array(Math.max(256, this.at.length * 2));
      grown.set(this.at);
      this.at = grown;
    }
    this.at[this.size] = position;
    this.size += 1;
  }

  // Called before the first position of message m, in order, and once
  // more with the message count at the end.
  startMessage(m) {
    this.from[m] = this.size;
  }

  done() {
    return { from: this.from, at: this.at, size: this.size };
  }
}

// Every place `query` occurs in `folded`, overlapping ones included.
function pushAllOccurrences(writer, folded, query) {
  for (let at = folded.indexOf(query); at !== -1; at = folded.indexOf(query, at + 1)) writer.push(at);
}

// The places among `previous` (where the query's first `known` code units
// occur) where the whole query occurs.
function pushNarrowed(writer, folded, query, known, previous, first, end) {
  const length = query.length;
  const limit = folded.length - length;
  const places = previous.at;
  for (let index = first; index < end; index += 1) {
    const at = places[index];
    if (at > limit) break;
    let whole = true;
    for (let unit = known; unit < length; unit += 1) {
      if (folded.charCodeAt(at + unit) !== query.charCodeAt(unit)) {
        whole = false;
        break;
      }
    }
    if (whole) writer.push(at);
  }
}

/**
 * Matches of a folded query over a list of folded texts. `search(texts,
 * query)` finds them (texts: searchableText's results, or foldForSearch's
 * which have no counts, one per message, a message's text being the same
 * object as long as the message is);
 * `total()`, `messageRange(m)` the [first, end) indices of message m's
 * matches, `messageOf(index)`, `foldedStart(index)`, `bounds(index)` the
 * [start, end) of a match in its message's original text, and
 * `firstFrom(m, foldedStart)` the index of the first match not before that
 * place (the total when there is none).
 */
export function createMatchIndex() {
  let texts = [];
  let query = '';
  // Two lists of occurrences take turns: narrowing reads the previous
  // query's and writes the new one's. `picked` holds the matches when some
  // occurrences overlap; otherwise the matches are the occurrences.
  let occurrences = emptyGroups();
  let spare = emptyGroups();
  let picked = emptyGroups();
  let matches = occurrences;
  // With a one-letter query, the places found so far of each message whose
  // places were asked for; null otherwise, and the occurrences are then
  // none to narrow from.
  let lazyPlaces = null;

  function findOccurrences(newTexts, newQuery) {
    const narrowing = lazyPlaces === null && query !== '' && newQuery.startsWith(query);
    const writer = new GroupsWriter(spare, newTexts.length);
    for (let m = 0; m < newTexts.length; m += 1) {
      writer.startMessage(m);
      const text = newTexts[m];
      if (narrowing && m < texts.length && texts[m] === text) {
        // A text the shorter query was not in is not read at all: most of
        // a long conversation, once a query has a few letters.
        const first = occurrences.from[m];
        const end = occurrences.from[m + 1];
        if (first < end) pushNarrowed(writer, text.folded, newQuery, query.length, occurrences, first, end);
      } else {
        pushAllOccurrences(writer, text.folded, newQuery);
      }
    }
    writer.startMessage(newTexts.length);
    spare = occurrences;
    occurrences = writer.done();
  }

  // Two places of the query can overlap only where the query ends with
  // its own beginning ("abab", "aa"); most queries do not.
  function overlapsAny() {
    const length = query.length;
    let selfOverlapping = false;
    for (let part = 1; part < length && !selfOverlapping; part += 1) selfOverlapping = query.endsWith(query.slice(0, part));
    if (!selfOverlapping) return false;
    const { from, at } = occurrences;
    for (let m = 0; m < texts.length; m += 1) {
      for (let index = from[m] + 1; index < from[m + 1]; index += 1) {
        if (at[index] < at[index - 1] + length) return true;
      }
    }
    return false;
  }

  // The matches of a one-letter query, counted, or false when some text
  // has no counts for it.
  function countMatches(newTexts, newQuery) {
    const unit = newQuery.charCodeAt(0);
    if (newQuery.length !== 1 || unit >= COUNTED_UNITS) return false;
    const from = new Int32Array(newTexts.length + 1);
    for (let m = 0; m < newTexts.length; m += 1) {
      const counts = newTexts[m].counts;
      if (counts === undefined) return false;
      from[m + 1] = from[m] + counts[unit];
    }
    matches = { from, at: null, size: from[newTexts.length] };
    lazyPlaces = new Map();
    return true;
  }

  // The places of message m's matches, in order.
  function placesOf(m) {
    const { from, at } = matches;
    if (at !== null) return at.subarray(from[m], from[m + 1]);
    let places = lazyPlaces.get(m);
    if (places === undefined) {
      places = new Int32Array(from[m + 1] - from[m]);
      const { folded } = texts[m];
      let count = 0;
      for (let place = folded.indexOf(query); place !== -1 && count < places.length; place = folded.indexOf(query, place + 1)) {
        places[count] = place;
        count += 1;
      }
      lazyPlaces.set(m, places);
    }
    return places;
  }

  // In each message, the occurrences a left-to-right search picks: each
  // one at or after the end of the one picked before.
  function pickMatches() {
    if (!overlapsAny()) {
      matches = occurrences;
      return;
    }
    const { from, at } = occurrences;
    const writer = new GroupsWriter(picked, texts.length);
    for (let m = 0; m < texts.length; m += 1) {
      writer.startMessage(m);
      let next = -1;
      for (let index = from[m]; index < from[m + 1]; index += 1) {
        if (at[index] < next) continue;
        writer.push(at[index]);
        next = at[index] + query.length;
      }
    }
    writer.startMessage(texts.length);
    picked = writer.done();
    matches = picked;
  }

  // The message whose matches include `index`: the last one whose first
  // match is not after it.
  function messageOf(index) {
    let low = 0;
    let high = texts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >>> 1;
      if (matches.from[middle] <= index) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  const total = () => (texts.length === 0 ? 0 : matches.from[texts.length]);

  function clear() {
    texts = [];
    query = '';
    occurrences = emptyGroups();
    spare = emptyGroups();
    picked = emptyGroups();
    matches = occurrences;
    lazyPlaces = null;
  }

  return {
    search(newTexts, newQuery) {
      if (newQuery === '') {
        // The arrays are kept, grown, for the next query's first letter.
        texts = [];
        query = '';
        matches = occurrences;
        lazyPlaces = null;
        return;
      }
      if (countMatches(newTexts, newQuery)) {
        texts = newTexts;
        query = newQuery;
        return;
      }
      findOccurrences(newTexts, newQuery);
      lazyPlaces = null;
      texts = newTexts;
      query = newQuery;
      pickMatches();
    },
    clear,
    total,
    messageRange: (m) => [matches.from[m], matches.from[m + 1]],
    messageOf,
    foldedStart(index) {
      const m = messageOf(index);
      return placesOf(m)[index - matches.from[m]];
    },
    bounds(index) {
      const m = messageOf(index);
      const at = placesOf(m)[index - matches.from[m]];
      const { starts, ends } = texts[m];
      if (starts === null) return [at, at + query.length];
      return [starts[at], ends[at + query.length - 1]];
    },
    firstFrom(m, foldedStart) {
      if (m >= texts.length) return total();
      const places = placesOf(m);
      let low = 0;
      let high = places.length;
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (places[middle] < foldedStart) low = middle + 1;
        else high = middle;
      }
      return matches.from[m] + low;
    },
  };
}
