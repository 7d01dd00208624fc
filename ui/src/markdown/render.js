// Turns an agent's text into the small Markdown subset the chat shows.
// Everything that comes from the text is escaped, so the only tags in the
// result are the ones written here and none of them carries an attribute:
// whatever the agent sends, the bubble can hold no script and no link.

// A fence line starts with three backticks after any white space.
const FENCE_LINE = /^\s*```/;
/** A code block's markup around its escaped text. */
export const CODE_BLOCK_START = '<pre><code>';
export const CODE_BLOCK_END = '</code></pre>';
const TABLE_SEPARATOR = /^\|?[\s:|-]+\|?$/;
const HORIZONTAL_RULE = /^\s*(-{3,}|\*{3,}|_{3,})\s*$/;
const BLOCK_QUOTE = /^>\s?(.*)$/;
const LEADING_SPACE = /^\s*/;
const LEADING_HASHES = /^#*/;
const LEADING_DIGITS = /^\d*/;
// What `.` does not match; a line never holds a line feed.
const LINE_TERMINATOR = /[\n\r\u2028\u2029]/;
const INLINE_MARK = /(\*\*([^*]+)\*\*|`([^`]+)`)/g;
// Most texts hold none of these; testing first spares building copies.
const MARKUP_CHARACTER = /[&<>]/;

/** Whether a line opens a code fence, or closes the one it is in. */
export function isFenceLine(line) {
  return FENCE_LINE.test(line);
}

/** Escapes the three characters that could open markup; quotes stay. */
export function escapeText(text) {
  if (!MARKUP_CHARACTER.test(text)) return text;
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Bold and inline code; everything else is plain escaped text. */
export function renderInline(text) {
  if (!text.includes('*') && !text.includes('`')) return escapeText(text);
  let html = '';
  let consumed = 0;
  for (const match of text.matchAll(INLINE_MARK)) {
    html += escapeText(text.slice(consumed, match.index));
    html += match[2] !== undefined
      ? `<strong>${escapeText(match[2])}</strong>`
      : `<code>${escapeText(match[3])}</code>`;
    consumed = match.index + match[0].length;
  }
  return html + escapeText(text.slice(consumed));
}

/**
 * The text of a heading or list line after its marker, which ends at
 * `start`: as the pattern `marker\s+(.*)$` would capture it, or null when
 * that pattern does not match. White space must follow the marker, and the
 * text after all of it must hold no line terminator (the white space may).
 * Worked out directly, in one pass: the pattern's backtracking takes time
 * growing with the square of the line's length when a lone CR follows a
 * long run of spaces.
 */
function textAfterMarker(line, start) {
  const rest = line.slice(start);
  const space = LEADING_SPACE.exec(rest)[0].length;
  if (space === 0) return null;
  const text = rest.slice(space);
  return LINE_TERMINATOR.test(text) ? null : text;
}

/** A heading's level and text, or null for a line that is not one (`^(#{1,6})\s+(.*)$`). */
export function headingOf(line) {
  const level = LEADING_HASHES.exec(line)[0].length;
  if (level < 1 || level > 6) return null;
  const text = textAfterMarker(line, level);
  return text === null ? null : { level, text };
}

/** A bullet or numbered item's text, or null (`^\s*[-*]\s+(.*)$`, `^\s*\d+\.\s+(.*)$`). */
export function listItemOf(line) {
  const indent = LEADING_SPACE.exec(line)[0].length;
  const marker = line[indent];
  if (marker === '-' || marker === '*') return textAfterMarker(line, indent + 1);
  const digits = LEADING_DIGITS.exec(line.slice(indent))[0].length;
  if (digits === 0 || line[indent + digits] !== '.') return null;
  return textAfterMarker(line, indent + digits + 1);
}

function startsTable(lines, index) {
  if (!lines[index].trim().startsWith('|') || index + 1 >= lines.length) return false;
  const separator = lines[index + 1].trim();
  return TABLE_SEPARATOR.test(separator) && separator.includes('-');
}

function tableCells(row) {
  let inner = row.trim();
  if (inner.startsWith('|')) inner = inner.slice(1);
  if (inner.endsWith('|')) inner = inner.slice(0, -1);
  return inner.split('|').map((cell) => cell.trim());
}

function renderTable(header, bodyRows) {
  const headCells = tableCells(header).map((cell) => `<th>${renderInline(cell)}</th>`).join('');
  const body = bodyRows
    .map((row) => `<tr>${tableCells(row).map((cell) => `<td>${renderInline(cell)}</td>`).join('')}</tr>`)
    .join('');
  return `<table><thead><tr>${headCells}</tr></thead><tbody>${body}</tbody></table>`;
}

/** The lines the block rules walk: CRLF counts as one line break, a lone CR as none. */
export function splitLines(text) {
  const whole = String(text ?? '');
  return (whole.includes('\r') ? whole.replace(/\r\n/g, '\n') : whole).split('\n');
}

/** Renders a whole message; a missing text renders as nothing. */
export function renderMessageText(text) {
  return renderBlocks(splitLines(text)).join('');
}

/**
 * Walks the lines with the block rules and returns each block's HTML in
 * order. When given, `onSettled(lineIndex, blockCount)` is called each time
 * the walk is about to read a line with no paragraph or list pending: the
 * first `blockCount` blocks then depend on the lines before `lineIndex`
 * alone, except that a table just ended depends on that line not being a
 * row. A streamed reply resumes from such a point instead of starting over.
 */
export function renderBlocks(lines, onSettled) {
  const out = [];
  let paragraph = [];
  let listItems = [];

  const flushParagraph = () => {
    if (paragraph.length === 0) return;
    out.push(`<p>${renderInline(paragraph.join('\n').trim())}</p>`);
    paragraph = [];
  };
  const flushList = () => {
    if (listItems.length === 0) return;
    out.push(`<ul>${listItems.map((item) => `<li>${renderInline(item)}</li>`).join('')}</ul>`);
    listItems = [];
  };
  const flushBoth = () => {
    flushParagraph();
    flushList();
  };

  let index = 0;
  while (index < lines.length) {
    if (onSettled && paragraph.length === 0 && listItems.length === 0) onSettled(index, out.length);
    const line = lines[index];
    const trimmed = line.trim();
    let match;
    let heading;
    let item;

    if (isFenceLine(line)) {
      flushBoth();
      const code = [];
      index += 1;
      while (index < lines.length && !isFenceLine(lines[index])) {
        code.push(lines[index]);
        index += 1;
      }
      out.push(CODE_BLOCK_START + escapeText(code.join('\n')) + CODE_BLOCK_END);
      index += 1; // the closing fence, when there is one
      continue;
    }

    if (startsTable(lines, index)) {
      flushBoth();
      const header = line;
      const bodyRows = [];
      index += 2;
      while (index < lines.length && lines[index].trim().startsWith('|')) {
        bodyRows.push(lines[index]);
        index += 1;
      }
      out.push(renderTable(header, bodyRows));
      continue;
    }

    if (HORIZONTAL_RULE.test(line)) {
      flushBoth();
      out.push('<hr/>');
    } else if ((heading = headingOf(line))) {
      flushBoth();
      out.push(`<h${heading.level}>${renderInline(heading.text.trim())}</h${heading.level}>`);
    } else if ((match = BLOCK_QUOTE.exec(line))) {
      flushBoth();
      out.push(`<blockquote>${renderInline(match[1])}</blockquote>`);
    } else if ((item = listItemOf(line)) !== null) {
      flushParagraph();
      listItems.push(item);
    } else if (trimmed === '') {
      flushBoth();
    } else {
      flushList();
      paragraph.push(line);
    }
    index += 1;
  }

  flushBoth();
  return out;
}
