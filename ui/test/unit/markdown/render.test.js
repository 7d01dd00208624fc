import { describe, expect, it } from 'vitest';
import { escapeText, headingOf, listItemOf, renderInline, renderMessageText } from '../../../src/markdown/render.js';
import { createStreamRenderer } from '../../../src/markdown/render-stream.js';
import { randomSource } from '../../support/random-markdown.js';

describe('renderMessageText', () => {
  const cases = [
    // nothing at all
    ['empty text', '', ''],
    ['missing text', undefined, ''],
    ['only blank lines', '\n  \n\t\n', ''],
    // paragraphs
    ['two lines form one paragraph', 'a\nb', '<p>a\nb</p>'],
    ['blank line splits paragraphs', 'a\n\nb', '<p>a</p><p>b</p>'],
    ['paragraph is trimmed as a whole', '  a  \n  b  ', '<p>a  \n  b</p>'],
    ['CRLF splits, lone CR does not', 'a\r\n\r\nb\rc', '<p>a</p><p>b\rc</p>'],
    // lists
    ['paragraph line ends a list', '- a\n- b\ntext', '<ul><li>a</li><li>b</li></ul><p>text</p>'],
    ['item ends a paragraph', 'text\n- a', '<p>text</p><ul><li>a</li></ul>'],
    ['blank line splits lists', '- a\n\n- b', '<ul><li>a</li></ul><ul><li>b</li></ul>'],
    ['indented continuation becomes a paragraph', '- a\n  more', '<ul><li>a</li></ul><p>more</p>'],
    ['numbered items join an unordered list', '1. a\n2. b', '<ul><li>a</li><li>b</li></ul>'],
    ['bullets and numbers share one list', '* a\n10. b\n  - c', '<ul><li>a</li><li>b</li><li>c</li></ul>'],
    ['1) and + are paragraph text', '1) a\n+ a', '<p>1) a\n+ a</p>'],
    ['dash and space is an empty item', '- ', '<ul><li></li></ul>'],
    ['lone dash is paragraph text', '-', '<p>-</p>'],
    // rules
    ['dashes under a paragraph are a rule', 'title\n---', '<p>title</p><hr/>'],
    ['rule of asterisks and underscores', '  ***  \n___', '<hr/><hr/>'],
    ['spaced asterisks are a bullet', '* * *', '<ul><li>* *</li></ul>'],
    ['mixed rule characters are not a rule', '-*-', '<p>-*-</p>'],
    ['rule ends a list', '- a\n---', '<ul><li>a</li></ul><hr/>'],
    // headings
    ['heading levels', '# a\n###### f', '<h1>a</h1><h6>f</h6>'],
    ['seven hashes are paragraph text', '####### x', '<p>####### x</p>'],
    ['hash followed by a letter is paragraph text', '#x', '<p>#x</p>'],
    ['hash and a space is an empty heading', '# ', '<h1></h1>'],
    ['closing hashes stay; rest is trimmed', '##  a ##  ', '<h2>a ##</h2>'],
    ['indented heading is paragraph text', ' # a', '<p># a</p>'],
    ['heading ends a paragraph', 'p\n## h', '<p>p</p><h2>h</h2>'],
    // quotes
    ['each quote line is its own quote', '> a\n>b\n>  c', '<blockquote>a</blockquote><blockquote>b</blockquote><blockquote> c</blockquote>'],
    ['indented quote is paragraph text', ' > a', '<p>&gt; a</p>'],
    // fenced code
    ['fence drops its lines and keeps code raw', '```js\n  **x** <b>\n```\nafter',
      '<pre><code>  **x** &lt;b&gt;</code></pre><p>after</p>'],
    ['unclosed fence runs to the end', 'p\n```\n# h\n| a |\n|---|', '<p>p</p><pre><code># h\n| a |\n|---|</code></pre>'],
    ['fence closes on an indented fence line', '```\na\n  ``` trailing\nb', '<pre><code>a</code></pre><p>b</p>'],
    ['empty fence', '```\n```', '<pre><code></code></pre>'],
    // tables
    ['table with header and body',
      '| a | **b** |\n|:--|--:|\n| 1 | `2` |\n|3|4|\nafter',
      '<table><thead><tr><th>a</th><th><strong>b</strong></th></tr></thead><tbody>'
        + '<tr><td>1</td><td><code>2</code></td></tr><tr><td>3</td><td>4</td></tr></tbody></table><p>after</p>'],
    ['table with an empty body', '| h\n---', '<table><thead><tr><th>h</th></tr></thead><tbody></tbody></table>'],
    ['ragged rows keep their cells', '|a|\n|-|\n|1|2|3|\n||',
      '<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr><tr><td></td></tr></tbody></table>'],
    ['pipe line without separator is paragraph text', '| a |\n| b |', '<p>| a |\n| b |</p>'],
    ['separator needs a dash', '| a |\n| : |', '<p>| a |\n| : |</p>'],
    ['pipe line at the end is paragraph text', 'x\n| a |', '<p>x\n| a |</p>'],
    ['table ends a list', '- i\n|a|\n|-|', '<ul><li>i</li></ul><table><thead><tr><th>a</th></tr></thead><tbody></tbody></table>'],
    // escaping
    ['script tag is escaped', '<script>alert("x")</script>', '<p>&lt;script&gt;alert("x")&lt;/script&gt;</p>'],
    ['comparison inside inline code', '`a < b && c`', '<p><code>a &lt; b &amp;&amp; c</code></p>'],
    ['link and image stay text', '[x](javascript:y) ![i](u)', '<p>[x](javascript:y) ![i](u)</p>'],
    // white space: the no-break space is white space for every rule
    ['no-break space before a bullet', '\u00a0-\u00a0item', '<ul><li>item</li></ul>'],
    ['line of no-break spaces is blank', 'a\n\u00a0\u3000\nb', '<p>a</p><p>b</p>'],
  ];

  it.each(cases)('%s', (_name, input, html) => {
    expect(renderMessageText(input)).toBe(html);
  });
});

describe('renderInline', () => {
  const cases = [
    ['**a** and `b`', '<strong>a</strong> and <code>b</code>'],
    ['**a*b**', '**a*b**'],
    ['`**x**`', '<code>**x**</code>'],
    ['**`x`**', '<strong>`x`</strong>'],
    ['****', '****'],
    ['``', '``'],
    ['**a** **b**', '<strong>a</strong> <strong>b</strong>'],
    ['`a` ` b', '<code>a</code> ` b'],
    ['*a* _b_', '*a* _b_'],
    ['<i>&amp;</i>', '&lt;i&gt;&amp;amp;&lt;/i&gt;'],
  ];

  it.each(cases)('%j', (input, html) => {
    expect(renderInline(input)).toBe(html);
  });
});

describe('escapeText', () => {
  it('escapes ampersand first and leaves quotes', () => {
    expect(escapeText(`&lt; <a href="x" title='y'>`)).toBe(`&amp;lt; &lt;a href="x" title='y'&gt;`);
  });
});

describe('renderer output safety', () => {
  const ALLOWED_TAG = /^<(\/?(p|ul|li|pre|code|table|thead|tbody|tr|th|td|h[1-6]|blockquote|strong)|hr\/)>$/;
  const ALLOWED_ELEMENTS = new Set([
    'P', 'UL', 'LI', 'PRE', 'CODE', 'TABLE', 'THEAD', 'TBODY', 'TR', 'TH', 'TD',
    'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'STRONG', 'HR',
  ]);
  const PIECES = [
    '<', '>', '&', '"', "'", '=', '/', '\n', '\r', ' ', '\t', '\u00a0', '|', '-', '*', '_', '#', '>', '`',
    '```', '**', '1.', ':', 'a', 'b', '<script>', '</p>', '<img src=x onerror=y>', '<a href="j">', '&lt;',
    'javascript:', '<!--', '-->', '<hr/>', '\u2028',
  ];

  // A fixed seed keeps the inputs the same from run to run.
  function randomSource(seed) {
    let state = seed;
    return () => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state / 2147483648;
    };
  }

  it('never emits a foreign tag or an attribute', { timeout: 60_000 }, () => {
    const random = randomSource(20240611);
    for (let round = 0; round < 1500; round += 1) {
      const length = Math.floor(random() * 40);
      let input = '';
      for (let i = 0; i < length; i += 1) input += PIECES[Math.floor(random() * PIECES.length)];

      const html = renderMessageText(input);
      for (const tag of html.match(/<[^>]*>?/g) ?? []) {
        expect(tag, JSON.stringify(input)).toMatch(ALLOWED_TAG);
      }
      const holder = document.createElement('div');
      holder.innerHTML = html;
      for (const element of holder.querySelectorAll('*')) {
        expect(ALLOWED_ELEMENTS.has(element.tagName), JSON.stringify(input)).toBe(true);
        expect(element.attributes.length, JSON.stringify(input)).toBe(0);
      }
    }
  });
});

describe('heading and list lines', () => {
  // The patterns the block rules are defined by. They backtrack for time
  // growing with the square of a line's length, so the renderer does not
  // use them; on short lines they say what it must do.
  const HEADING = /^(#{1,6})\s+(.*)$/;
  const BULLET_ITEM = /^\s*[-*]\s+(.*)$/;
  const NUMBERED_ITEM = /^\s*\d+\.\s+(.*)$/;
  const PARTS = ['#', '##', '#######', '-', '*', '1.', '12.', ' ', '  ', '\t', '\u00a0', '\u3000', '\r', '\u2028',
    '\u2029', '\n', 'a', 'b c', '.', '1', '**x**'];

  it('match exactly what the defining patterns match, with the same text', () => {
    const random = randomSource(31337);
    for (let round = 0; round < 20000; round += 1) {
      let line = '';
      const parts = 1 + Math.floor(random() * 6);
      for (let part = 0; part < parts; part += 1) line += PARTS[Math.floor(random() * PARTS.length)];
      const heading = HEADING.exec(line);
      const item = BULLET_ITEM.exec(line) ?? NUMBERED_ITEM.exec(line);
      const expected = [heading && { level: heading[1].length, text: heading[2] }, item && item[1]];
      expect([headingOf(line), listItemOf(line)], JSON.stringify(line)).toEqual(expected);
    }
  });
});

describe('rendering time', () => {
  // Milliseconds of the fastest of a few runs, to keep a busy machine out of it.
  function cost(render) {
    let best = Infinity;
    for (let run = 0; run < 5; run += 1) {
      const start = performance.now();
      render();
      best = Math.min(best, performance.now() - start);
    }
    return best;
  }

  function streamed(text, pieceCount) {
    const renderer = createStreamRenderer();
    const size = Math.ceil(text.length / pieceCount);
    for (let at = 0; at < text.length; at += size) renderer.push(text.slice(at, at + size));
  }

  // Lines that once made the block rules backtrack: a marker, a long run of
  // white space, and a line terminator the text after it may not hold.
  const families = [
    ['heading, spaces, lone CR', (n) => `# ${' '.repeat(n)}a\rb`],
    ['bullet, spaces, U+2028', (n) => `- ${' '.repeat(n)}a\u2028b`],
    ['numbered, tabs, U+2029', (n) => `1. ${'\t'.repeat(n)}a\u2029b`],
    ['heading of many words, lone CR', (n) => `## ${'w '.repeat(n / 2)}\rb`],
    ['table separator of many pipes', (n) => `| a |\n${'|'.repeat(n)}x`],
  ];
  // Big enough that the engine handles both sizes alike (short strings stay in
  // caches and flatten differently).
  const N = 100_000;

  // Linear work grows 8 times from n to 8n; the square, 64 times. The bound
  // between them leaves room for a machine that is busy in one run only.
  it.each(families)('grows linearly with the line: %s', { timeout: 30_000 }, (_name, line) => {
    const small = line(N);
    const large = line(8 * N);
    const whole = cost(() => renderMessageText(large)) / cost(() => renderMessageText(small));
    const inPieces = cost(() => streamed(large, 20)) / cost(() => streamed(small, 20));
    expect(whole).toBeLessThan(24);
    expect(inPieces).toBeLessThan(24);
  });
});
