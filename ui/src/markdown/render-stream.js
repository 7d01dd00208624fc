// Renders a reply that arrives in pieces without starting over for each
// piece. Blocks that no later line can change are handed out once, as
// settled HTML; only the open rest of the text (a paragraph that may still
// become a table header, an open list, fence or table, and the line being
// written) is rendered again with every piece. Settled HTML followed by the
// open HTML is always exactly renderMessageText of the whole text so far.
//
// A code fence still being written is the one open block that can grow
// without end, so it is not rendered again: while the text ends inside one,
// a piece only escapes its own lines and reports the code it added, as the
// HTML parser would show it.
import { CODE_BLOCK_END, CODE_BLOCK_START, escapeText, isFenceLine, renderBlocks } from './render.js';

const LINE_BREAK = '\n';

/**
 * Returns a renderer for one stream. Its `push(piece)` returns
 * `{ settled, open, codeAdded, fenceOpen }`: `settled` is the HTML of the blocks that
 * became final with this piece (to be appended after those settled before),
 * `open` is the HTML of everything after them (to replace the previous open
 * HTML). When the only change is code appended to the code block that ends
 * the open HTML, `codeAdded` is that code as plain text, so a view can
 * append it to the block it shows instead of replacing the open HTML;
 * otherwise it is null. `fenceOpen` says the text ends inside a code fence
 * (its opening line included), so the last code block may still grow.
 */
export function createStreamRenderer() {
  // The text after the last settled line; it always starts at a line start,
  // so a CRLF can never straddle the cut.
  let unsettled = '';
  // Set while the text ends inside a fence whose opening line is finished.
  let openFence = null;

  function renderUnsettled() {
    const rawLines = unsettled.split(LINE_BREAK);
    const lines = withoutLineEndCarriageReturns(rawLines);

    let settledLines = 0;
    let settledBlocks = 0;
    const blocks = renderBlocks(lines, (lineIndex, blockCount) => {
      // Only settle before a finished line: a table that just ended
      // depends on that line, and the last line may still grow.
      if (lineIndex < lines.length - 1) {
        settledLines = lineIndex;
        settledBlocks = blockCount;
      }
    });

    const fenceLine = lineOpeningFenceToEnd(lines);
    const fenceOpen = fenceLine !== -1 || lines.filter(isFenceLine).length % 2 === 1;
    openFence = fenceLine === -1 ? null
      : carriedFence(lines, rawLines, fenceLine, blocks.slice(settledBlocks, -1).join(''));
    if (settledLines > 0) unsettled = unsettled.slice(rawTextLength(rawLines, settledLines));
    return {
      settled: blocks.slice(0, settledBlocks).join(''),
      open: blocks.slice(settledBlocks).join(''),
      codeAdded: null,
      fenceOpen,
    };
  }

  return {
    push(piece) {
      const text = piece ?? '';
      unsettled += text;
      const grown = openFence && growOpenFence(openFence, text);
      return grown ?? renderUnsettled();
    },
  };
}

// Fence lines open and close fences in turn, and the settled text never
// ends inside one: an odd count means the last of them opens a fence that
// runs to the end. Returns that line's index, or -1 when there is no such
// fence or its opening line is still being written.
function lineOpeningFenceToEnd(lines) {
  let fenceLines = 0;
  let lastFenceLine = -1;
  lines.forEach((line, index) => {
    if (!isFenceLine(line)) return;
    fenceLines += 1;
    lastFenceLine = index;
  });
  return fenceLines % 2 === 1 && lastFenceLine < lines.length - 1 ? lastFenceLine : -1;
}

// What growOpenFence needs to carry on the fence opened at `fenceLine`.
function carriedFence(lines, rawLines, fenceLine, openHtmlBeforeFence) {
  return {
    before: openHtmlBeforeFence + CODE_BLOCK_START,
    escapedFinished: lines.slice(fenceLine + 1, -1).map((line) => escapeText(line) + LINE_BREAK).join(''),
    // Raw: a CR at its end may still turn out to be half of a CRLF.
    lastLine: rawLines.at(-1),
  };
}

// Adds a piece to an open fence, or returns null (changing nothing) when a
// line of it could close the fence.
function growOpenFence(fence, piece) {
  const previousLastLine = fence.lastLine;
  const rawLines = (previousLastLine + piece).split(LINE_BREAK);
  const lines = withoutLineEndCarriageReturns(rawLines);
  if (lines.some(isFenceLine)) return null;

  const lastLine = lines.pop();
  fence.escapedFinished += lines.map((line) => escapeText(line) + LINE_BREAK).join('');
  fence.lastLine = lastLine;
  // The code from the previous last line on, which replaces that line.
  const code = lines.length === 0 ? lastLine : `${lines.join(LINE_BREAK)}${LINE_BREAK}${lastLine}`;
  return {
    settled: '',
    open: fence.before + fence.escapedFinished + escapeText(lastLine) + CODE_BLOCK_END,
    codeAdded: shownCodeAdded(previousLastLine, code),
    fenceOpen: true,
  };
}

// The HTML parser shows a code block's text with each CRLF and each lone CR
// as a line feed, and without NUL characters.
function asShown(code) {
  return code.replace(/\r\n?/g, LINE_BREAK).replace(/\0/g, '');
}

// What a view showing `previous` must append to show `code` as the HTML
// parser would show it, or null when that is not `previous` extended: a CR
// shown as a line break may have become half of a CRLF. The text before the
// last line ends with a line break, so it is shown the same either way.
function shownCodeAdded(previous, code) {
  const shownBefore = asShown(previous);
  const shownNow = asShown(code);
  return shownNow.startsWith(shownBefore) ? shownNow.slice(shownBefore.length) : null;
}

// The same lines as splitLines gives: a CR right before a line break
// belongs to the break. The last line has no break after it yet.
function withoutLineEndCarriageReturns(rawLines) {
  const last = rawLines.length - 1;
  return rawLines.map((line, index) => (index < last && line.endsWith('\r') ? line.slice(0, -1) : line));
}

function rawTextLength(rawLines, lineCount) {
  let length = 0;
  for (let index = 0; index < lineCount; index += 1) length += rawLines[index].length + LINE_BREAK.length;
  return length;
}
