// A long agent reply of the kind that streams slowly: prose with bold and
// inline code, lists, code fences and tables, in a fixed order from a fixed
// seed so that every run measures the same text.

function randomSource(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

const WORDS = [
  'the', 'worker', 'returns', 'a', 'table', 'of', 'results', 'for', 'each', 'query', 'and', 'we',
  'merge', 'them', 'into', 'one', 'report', 'with', 'totals', 'per', 'region', 'when', 'rows',
  'are', 'missing', 'it', 'falls', 'back', 'to', 'cached', 'values', 'so', 'nothing', 'blocks',
];
const CODE_LINES = [
  'const rows = await fetchRows(query);',
  'for (const row of rows) {',
  '  totals[row.region] = (totals[row.region] ?? 0) + row.amount;',
  '}',
  'if (rows.length === 0 && cache.has(query)) return cache.get(query);',
  'export function mergeReports(a, b) { return { ...a, ...b }; }',
  '// keep the <b>order</b> & the keys stable',
  'console.log(`merged ${Object.keys(totals).length} regions`);',
];

function sentence(random) {
  const length = 6 + Math.floor(random() * 12);
  const words = [];
  for (let i = 0; i < length; i += 1) {
    const word = WORDS[Math.floor(random() * WORDS.length)];
    const roll = random();
    words.push(roll < 0.05 ? `**${word}**` : roll < 0.1 ? `\`${word}()\`` : word);
  }
  return `${words.join(' ')}.`;
}

function paragraph(random) {
  const lines = [];
  const count = 1 + Math.floor(random() * 3);
  for (let i = 0; i < count; i += 1) lines.push(`${sentence(random)} ${sentence(random)}`);
  return lines.join('\n');
}

function list(random) {
  const count = 3 + Math.floor(random() * 4);
  const numbered = random() < 0.3;
  const items = [];
  for (let i = 0; i < count; i += 1) items.push(`${numbered ? `${i + 1}.` : '-'} ${sentence(random)}`);
  return items.join('\n');
}

function codeFence(random) {
  const count = 8 + Math.floor(random() * 18);
  const lines = ['```js'];
  for (let i = 0; i < count; i += 1) lines.push(CODE_LINES[Math.floor(random() * CODE_LINES.length)]);
  lines.push('```');
  return lines.join('\n');
}

function table(random) {
  const count = 4 + Math.floor(random() * 9);
  const lines = ['| region | orders | amount | note |', '|---|--:|--:|:--|'];
  for (let i = 0; i < count; i += 1) {
    const region = WORDS[Math.floor(random() * WORDS.length)];
    lines.push(`| ${region} | ${Math.floor(random() * 900)} | ${(random() * 9999).toFixed(2)} | \`${region}\` ok |`);
  }
  return lines.join('\n');
}

const BLOCKS = [paragraph, paragraph, list, codeFence, table];

/** A Markdown reply of exactly `size` characters. */
export function sampleReply(size, seed = 20240611) {
  const random = randomSource(seed);
  const blocks = [];
  let length = 0;
  let section = 1;
  while (length < size) {
    const block = blocks.length % 6 === 0
      ? `## Step ${section++}: ${sentence(random)}`
      : BLOCKS[Math.floor(random() * BLOCKS.length)](random);
    blocks.push(block);
    length += block.length + 2;
  }
  return blocks.join('\n\n').slice(0, size);
}

/** Cuts a text into `count` pieces of (nearly) equal length. */
export function cutIntoPieces(text, count) {
  const pieces = [];
  for (let i = 0; i < count; i += 1) {
    pieces.push(text.slice(Math.round((i * text.length) / count), Math.round(((i + 1) * text.length) / count)));
  }
  return pieces;
}

// A reply that is one long code block, the worst case for a renderer that
// re-renders whatever block is still open.
export function codeReply(size) {
  const lines = ['Here is the whole file:', '', '```'];
  let length = 0;
  for (let index = 0; length < size; index += 1) {
    const line = `  const value${index} = compute(${index}) < limit && ready ? "ok" : 'wait'; // step ${index}`;
    lines.push(line);
    length += line.length + 1;
  }
  lines.push('```');
  return lines.join('\n');
}
