import { describe, expect, it } from 'vitest';
import { CODE_BLOCK_END, CODE_BLOCK_START, renderMessageText } from '../../../src/markdown/render.js';
import { createStreamRenderer } from '../../../src/markdown/render-stream.js';
import { randomMarkdown, randomPieces, randomSource } from '../../support/random-markdown.js';

// The text of the code block that ends some HTML, as the page shows it.
function shownCode(html) {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.lastElementChild?.querySelector('code')?.textContent ?? null;
}

// Feeds the pieces and checks after each one that settled plus open HTML is
// the full rendering of the text so far, and that reported code is exactly
// what the shown code block gained. Returns the first mismatch, if any.
function firstMismatch(pieces) {
  const renderer = createStreamRenderer();
  let text = '';
  let settled = '';
  let open = '';
  for (const piece of pieces) {
    text += piece;
    const step = renderer.push(piece);
    const where = `after ${JSON.stringify(pieces)} up to ${JSON.stringify(text)}:\n`;
    if (step.codeAdded !== null) {
      const before = (html) => html.slice(0, html.lastIndexOf(CODE_BLOCK_START));
      const grown = step.settled === '' && open.endsWith(CODE_BLOCK_END) && before(open) === before(step.open)
        && shownCode(open) + step.codeAdded === shownCode(step.open);
      if (!grown) {
        return `${where}code added ${JSON.stringify(step.codeAdded)} to ${JSON.stringify(open)} `
          + `but the open HTML became ${JSON.stringify(step.open)}`;
      }
    }
    settled += step.settled;
    open = step.open;
    const expected = renderMessageText(text);
    if (settled + step.open !== expected) {
      return `${where}got      ${JSON.stringify(settled + step.open)}\nexpected ${JSON.stringify(expected)}`;
    }
  }
  return null;
}

describe('createStreamRenderer', () => {
  const cases = [
    ['CRLF split between pieces', ['a\r', '\nb\r', '\n', 'c\r', '\n\r', '\n- d\r', '\r\n']],
    ['lone CR at the end stays in the line', ['a\r', 'b\n', 'c']],
    ['pipe line becomes a table header', ['text\n', '| a |\n', '|--', '-|\n', '| 1 |\n', 'after\n\n', 'x']],
    ['table grows row by row and ends', ['| a |\n|-|\n', '| 1 |\n', '| 2 |\n', '|', ' 3 |\nend\n', '| not a row\n']],
    ['table ended by a line still being written', ['| a |\n|-|\n| 1 |\n', ' ', '|', ' 2 |\n']],
    ['fence opened and closed across pieces', ['p\n`', '``js\n# h\n', '| a |\n|-|\n``', '`\nafter\n']],
    ['fence closing line still growing', ['```\ncode\n``', '`', ' x\n# h\n']],
    ['fence closed by an indented line split over pieces', ['p\n```\na\n', '  `', '`', '`x\nb\n']],
    ['fence with CRLF and lone CR split over pieces', ['```\r\na\r', '\nb\r', 'c\r', '\r\n', '```\r', '\n']],
    ['list keeps growing after a blank-free run', ['- a\n', '- b\n', '1. c\n', 'para\n', '- d']],
    ['rule under a paragraph', ['title\n', '--', '-\n', 'next']],
    ['heading closed by the next line', ['# a', ' b\n', '\n', '## c\n']],
    ['empty and missing pieces', ['', undefined, 'a\n', '', '\n', 'b']],
  ];

  it.each(cases)('%s', (_name, pieces) => {
    expect(firstMismatch(pieces.map((piece) => piece ?? ''))).toBe(null);
  });

  it('hands each finished block out once and keeps only the open tail open', () => {
    const renderer = createStreamRenderer();
    renderer.push('# one\n\n');
    renderer.push('para\n\n');
    const step = renderer.push('- item\n');
    expect(step.settled).toBe('<p>para</p>');
    expect(step.open).toBe('<ul><li>item</li></ul>');
  });

  it('reports the code each piece adds to a fence still being written', () => {
    const renderer = createStreamRenderer();
    const added = ['intro\n```js\n', 'a <', 'b\nc', '\r', '\n', 'd', '\n``', '`\n'].map((piece) => renderer.push(piece).codeAdded);
    // The opening push and the one closing the fence render. Code is
    // reported as shown: a CR as a line break, and the LF that makes it a
    // CRLF as nothing.
    expect(added).toEqual([null, 'a <', 'b\nc', '\n', '', 'd', '\n``', null]);
  });

  // 400 random replies checked piece by piece: about a second on an idle
  // machine, several under load, past Vitest's default limit.
  it('matches the full rendering after every piece of random replies', { timeout: 30_000 }, () => {
    const random = randomSource(977);
    for (let round = 0; round < 400; round += 1) {
      const pieces = randomPieces(random, randomMarkdown(random, 30));
      const mismatch = firstMismatch(pieces);
      if (mismatch !== null) expect.fail(mismatch);
    }
  });
});
