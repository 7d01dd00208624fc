// Renders a reply that arrives in pieces without starting over for each
// piece. Blocks that no later line can change are handed out once, as
// settled HTML; only the open rest of the text (a paragraph that may still
// become a table header, an open list, fence or table, and the line being
// written) is rendered again with every piece. Settled HTML followed by the
// open HTML is always exactly renderMessageText of the whole text so far.
import { renderBlocks } from './render.js';

const LINE_BREAK = '\n';

/**
 * Returns a renderer for one stream. Its `push(piece)` returns
 * `{ settled, open }`: `settled` is the HTML of the blocks that became final
 * with this piece (to be appended after those settled before), `open` is the
 * HTML of everything after them (to replace the previous open HTML).
 */
export function createStreamRenderer() {
  // The text after the last settled line; it always starts at a line start,
  // so a CRLF can never straddle the cut.
  let unsettled = '';

  return {
    push(piece) {
      unsettled += piece ?? '';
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

      if (settledLines > 0) unsettled = unsettled.slice(rawTextLength(rawLines, settledLines));
      return {
        settled: blocks.slice(0, settledBlocks).join(''),
        open: blocks.slice(settledBlocks).join(''),
      };
    },
  };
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

const FENCE_END = '</code></pre>';
const ESCAPED = { '&amp;': '&', '&lt;': '<', '&gt;': '>' };

/**
 * When the open HTML only grew inside the code block it ends with (a code
 * fence still being written), returns the added code as plain text, so the
 * view can append it to the block it already shows instead of rebuilding
 * the whole block; otherwise null. Fenced code is escaped text with no
 * markup, so the added part is text exactly when it holds no "<".
 */
export function codeAddedToOpenFence(previousOpen, open) {
  if (!previousOpen.endsWith(FENCE_END) || !open.endsWith(FENCE_END)) return null;
  const kept = previousOpen.length - FENCE_END.length;
  if (open.length < previousOpen.length || !open.startsWith(previousOpen.slice(0, kept))) return null;
  const added = open.slice(kept, open.length - FENCE_END.length);
  if (added.includes('<')) return null;
  return added.replace(/&(amp|lt|gt);/g, (entity) => ESCAPED[entity]);
}
