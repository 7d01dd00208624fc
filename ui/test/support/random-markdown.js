// Random agent replies for the streaming tests: texts built from the lines
// the block rules care about, cut into random pieces. A fixed seed keeps
// the inputs the same from run to run.

export function randomSource(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

const LINE_KINDS = [
  '# heading **b**', '###### h6', '#x', '> quote `c`', '>', ' > not a quote',
  '- item', '* item **b**', '  - indented item', '1. one', '12. twelve', '- ', '-', '+ plus',
  '---', '***', '___', '* * *', '', '   ', '\u00a0',
  'plain text', 'text with `code` and **bold**', '  indented text  ', 'a < b & c > d', 'lone\rcr',
  '```', '```js', '  ``` closing', '``', '`',
  '| a | b |', '|a|', '|---|---|', '|:--|--:|', '---', '| : |', '| 1 | `2` |', '|x|y|z|', '||',
  // Characters that are easy to get wrong: lone CRs, the Unicode line and
  // paragraph separators, NUL, characters outside the BMP (two UTF-16
  // halves a piece may split), and white space the block rules skip.
  '#  \r x', '# a\rb', '-   \u2028item', '- a\u2029b', '1.\u2029 x', '2. \ra', '> \r', 'nul\u0000here',
  '😀 emoji **😀**', '`𝒳`', '```😀', '# 𝄞', '\u2028', 'x\u2029y', '\r\r', '  \u3000- wide space',
];

// Runs of lines that make the multi-line blocks: tables growing row by
// row, fences with markup inside, lists broken by paragraphs.
const LINE_RUNS = [
  ['| h1 | h2 |', '|----|----|', '| 1 | 2 |', '| 3 | 4 |', '|5|'],
  ['```', '# not a heading', '| a |', '|---|', '```'],
  ['```py', 'x = 1', '', '  y = 2'],
  ['- a', '- b', 'para', '1. c'],
  ['para', '| p |', '|-|', 'after'],
];

// LF most of the time; CRLF, a CR before a CRLF, and a lone CR now and then.
const LINE_ENDS = ['\n', '\n', '\n', '\n', '\r\n', '\r\n', '\r\r\n', '\r\n\r', '\r'];

/** A line of `length` characters: white space with a marker, or plain words. */
function longLine(random, length) {
  const marker = pick(random, ['# ', '- ', '1. ', '', '> ']);
  const body = random() < 0.5 ? ' '.repeat(length) : 'word '.repeat(Math.ceil(length / 5));
  return `${marker}${body}${pick(random, ['a', 'a\rb', 'a\u2028b', ''])}`;
}

function pick(random, items) {
  return items[Math.floor(random() * items.length)];
}

/** A random reply of up to `maxLines` lines, with LF, CRLF or none at the end. */
export function randomMarkdown(random, maxLines) {
  const lines = [];
  const count = Math.floor(random() * maxLines);
  while (lines.length < count) {
    const kind = random();
    if (kind < 0.2) lines.push(...pick(random, LINE_RUNS));
    else if (kind < 0.23) lines.push(longLine(random, 200 + Math.floor(random() * 400)));
    else lines.push(pick(random, LINE_KINDS));
  }
  let text = '';
  for (const line of lines) text += line + pick(random, LINE_ENDS);
  return random() < 0.5 ? text : text.slice(0, text.length - 1 - Math.floor(random() * 3));
}

/** Cuts a text into pieces of 0 to 12 characters, now and then a long one. */
export function randomPieces(random, text) {
  const pieces = [];
  let start = 0;
  while (start < text.length) {
    const length = random() < 0.05 ? Math.floor(random() * 80) : Math.floor(random() * 13);
    pieces.push(text.slice(start, start + length));
    start += length;
  }
  return pieces;
}
