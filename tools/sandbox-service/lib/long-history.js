// A conversation of any length, for trying the client on long histories:
// one message in four a short question, the others Markdown replies of 1 to
// 2 KB (prose with bold and inline code, a list, a fenced code block, a
// table), each numbered. The first and the last message carry words found
// nowhere else, so a test can tell that either is on screen by finding it.
// The same count always gives the same text.

export const FIRST_WORDS = 'Opening question of the long history';
export const LAST_WORDS = 'Closing words of the long history';

const WORDS = [
  'the', 'worker', 'merges', 'regional', 'reports', 'and', 'caches', 'totals', 'per', 'region', 'before',
  'sending', 'rows', 'that', 'are', 'missing', 'fall', 'back', 'to', 'cached', 'values', 'so', 'nothing',
  'blocks', 'while', 'a', 'slow', 'source', 'answers', 'late',
];

// A sentence of `length` words chosen from the seed.
function sentence(seed, length) {
  const words = [];
  for (let index = 0; index < length; index += 1) words.push(WORDS[(seed * 31 + index * 17) % WORDS.length]);
  const text = words.join(' ');
  return `${text[0].toUpperCase()}${text.slice(1)}.`;
}

function paragraph(seed, sentences) {
  const parts = [];
  for (let index = 0; index < sentences; index += 1) parts.push(sentence(seed + index, 8 + ((seed + index) % 9)));
  return parts.join(' ');
}

function reply(number) {
  const size = 1024 + ((number * 7919) % 1024);
  const blocks = [
    `Reply ${number}: **${sentence(number, 4)}** See \`totals[row.region]\` below.`,
    paragraph(number, 4),
    `- ${sentence(number + 1, 6)}\n- ${sentence(number + 2, 7)}\n- ${sentence(number + 3, 5)}`,
    '```js\nconst totals = {};\nfor (const row of rows) totals[row.region] = (totals[row.region] ?? 0) + row.value;\n```',
    `| region | total |\n|---|---:|\n| north | ${number} |\n| south | ${number * 2} |`,
  ];
  let text = blocks.join('\n\n');
  for (let extra = 0; text.length < size; extra += 1) text += `\n\n${paragraph(number + extra * 5, 3)}`;
  return text;
}

/** `count` messages ({ role, text }) in the order they were written. */
export function longHistory(count) {
  const messages = [];
  for (let index = 0; index < count; index += 1) {
    if (index % 4 === 0) messages.push({ role: 'user', text: `Question ${index}: which rows are missing?` });
    else messages.push({ role: 'assistant', text: reply(index) });
  }
  if (count > 0) {
    messages[0] = { ...messages[0], text: `${FIRST_WORDS}: which rows are missing?` };
    messages[count - 1] = { ...messages[count - 1], text: `${messages[count - 1].text}\n\n${LAST_WORDS}.` };
  }
  return messages;
}
