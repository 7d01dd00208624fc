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

function pick(random, items) {
  return items[Math.floor(random() * items.length)];
}

/** A random reply of up to `maxLines` lines, with LF, CRLF or none at the end. */
export function randomMarkdown(random, maxLines) {
  const lines = [];
  const count = Math.floor(random() * maxLines);
  while (lines.length < count) {
    if (random() < 0.2) lines.push(...pick(random, LINE_RUNS));
    else lines.push(pick(random, LINE_KINDS));
  }
  let text = '';
  for (const line of lines) text += line + (random() < 0.3 ? '\r\n' : '\n');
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
