// What a desktop notice of a reply says: the conversation's name, or the
// workspace's when the conversation has none, and the start of the reply
// as one line of plain text.
import { DEFAULT_WORKSPACE_NAME } from '../state/page-state.js';
import { replyPlainText } from '../markdown/reply-plain-text.js';

/** How much of a reply a notice shows, in characters (code points). */
export const NOTICE_BODY_LENGTH = 140;
export const NOTICE_TITLE_LENGTH = 80;
// A cut within this many characters of a word's end waits for the word.
const WORD_CUT_SLACK = 20;
const ELLIPSIS = '\u2026';

// Control characters would break the one line (and the native side refuses
// them); every other run of white space becomes one space.
// eslint-disable-next-line no-control-regex -- control characters are what it looks for
const CONTROL_OR_SPACE = /[\s\u0000-\u001f\u007f-\u009f]+/g;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/** The Markdown of a reply as plain text on one line: markers gone, white space collapsed. */
export function plainLine(markdown) {
  return oneLine(replyPlainText(markdown));
}

/** Text on one line: control characters and runs of white space become one space, lone surrogates U+FFFD. */
export function oneLine(text) {
  return String(text).replace(LONE_SURROGATE, '\ufffd').replace(CONTROL_OR_SPACE, ' ').trim();
}

/**
 * The text cut to `limit` characters at most, ellipsis included, after a
 * whole word when one ends near the cut. Counts code points, so a pair of
 * surrogates is never split.
 */
export function shortened(text, limit) {
  const characters = Array.from(text);
  if (characters.length <= limit) return text;
  const kept = characters.slice(0, limit - 1);
  const lastSpace = kept.lastIndexOf(' ');
  const cut = lastSpace >= kept.length - WORD_CUT_SLACK && lastSpace > 0 ? kept.slice(0, lastSpace) : kept;
  return cut.join('').trimEnd() + ELLIPSIS;
}

/**
 * The notice of a reply, or null when the reply shows no text. `state`
 * gives the conversation list and the workspace's name.
 */
export function replyNotice(state, { conversationId, text }) {
  const body = shortened(plainLine(text), NOTICE_BODY_LENGTH);
  if (body === '') return null;
  const conversation = state.conversations.find((entry) => entry?.id === conversationId);
  const name = oneLine(typeof conversation?.title === 'string' ? conversation.title : '');
  const title = shortened(name || oneLine(state.wsName) || DEFAULT_WORKSPACE_NAME, NOTICE_TITLE_LENGTH);
  return { conversationId, title, body };
}
