// The rules for the chat's messages: a message added, a streamed reply
// growing piece by piece and ending, a reply cut off or handed back when its
// connection goes. Each takes the state and returns the changes to it (null
// for none). No DOM here.
//
// The conversation on screen is `messages`, the settled ones, followed by
// `streaming`, the reply being streamed at its end (or null). A piece grows
// only `streaming`, so it costs the same however long the conversation is:
// copying the settled messages for every piece made garbage in proportion
// to the conversation many times a second. The reply joins `messages` once,
// when it ends, is cut off, or another message comes after it.
import { withTextsReturned } from './draft-rules.js';

/** No conversation on screen: the changes that empty the message area. */
export function noMessages() {
  return { messages: [], streaming: null };
}

/** The messages on screen, in order, the streamed reply last. For readers off the path of a piece. */
export function shownMessages(state) {
  return state.streaming === null ? state.messages : [...state.messages, state.streaming];
}

// A streamed reply's text is built of its pieces; the engine keeps such a
// string as a tree of them until something reads its characters. Reading
// one joins it into one buffer, so a reply kept for the rest of the session
// holds its text and not every piece it came in.
function joined(text) {
  text.charCodeAt(0);
  return text;
}

// The changes that put the streamed reply among the settled messages, as
// `reply` (the streamed one by default). Its latest piece, which only told
// a view what to add, is not kept with it for the rest of the session. It
// is left out of the copy rather than deleted from it: an object that had a
// property deleted turns into a dictionary in the engines, which costs each
// settled reply a property table of its own for the rest of the session.
function settled(state, reply = state.streaming) {
  if (state.streaming === null) return {};
  const kept = Object.entries(reply).filter(([key]) => key !== 'piece');
  const message = { ...Object.fromEntries(kept), text: joined(reply.text) };
  return { messages: [...state.messages, message], streaming: null };
}

/** The messages with one more at the end; a message the user sent carries its chat message's `id`. */
export function withMessage(state, role, text, id) {
  const message = id === undefined ? { role, text } : { role, text, id };
  const before = settled(state).messages ?? state.messages;
  return { messages: [...before, message], streaming: null };
}

/**
 * Hands back messages sent on a connection that was lost before any frame
 * followed them (`unconfirmed`: their ids, texts and conversations, in
 * order): their bubbles go, and each text returns to the draft of the
 * conversation it was sent in, whichever is on screen now; `unsent` (a new
 * object) says that some were handed back. They are the latest messages
 * with those ids, so the search runs from the end.
 */
export function withUnsentReturned(state, unconfirmed) {
  if (unconfirmed.length === 0) return null;
  const toRemove = new Map();
  for (const { id } of unconfirmed) toRemove.set(id, (toRemove.get(id) ?? 0) + 1);
  const kept = [];
  for (const message of [...state.messages].reverse()) {
    const left = message.id === undefined ? 0 : (toRemove.get(message.id) ?? 0);
    if (left > 0) toRemove.set(message.id, left - 1);
    else kept.push(message);
  }
  return {
    messages: kept.reverse(),
    drafts: withTextsReturned(state.drafts, unconfirmed),
    unsent: { text: unconfirmed.map((message) => message.text).join('\n\n') },
  };
}

/**
 * A reply has come in whole. A message without its conversation's id
 * belongs to the one on screen.
 */
export function withCompletedReply(state, conversationId, text) {
  const id = typeof conversationId === 'string' && conversationId !== '' ? conversationId : state.currentConversationId;
  return { lastReply: { conversationId: id, text } };
}

/**
 * The messages after a streamed piece. Pieces of one stream grow one message
 * wherever it stands; a stream whose message was cleared away (a history
 * loaded, a new chat) has nowhere to show and its pieces are dropped. Each
 * message of a stream records its latest piece and their count, so a view
 * can add just that piece to what it shows.
 */
export function withStreamPiece(state, streamId, piece) {
  const grown = (previous) => ({ ...previous, text: previous.text + piece, piece, pieces: previous.pieces + 1 });
  if (state.streaming?.streamId === streamId) return { streaming: grown(state.streaming) };
  // A stream that another message has since followed grows where it stands.
  const index = state.messages.findLastIndex((message) => message.streamId === streamId);
  if (index >= 0) {
    const messages = [...state.messages];
    messages[index] = grown(messages[index]);
    return { messages };
  }
  if (state.streamIds.includes(streamId)) return null;
  const streaming = { role: 'bot', streamId, text: piece, piece, pieces: 1 };
  return { ...settled(state), streaming, streamIds: [...state.streamIds, streamId] };
}

/** The messages after the end of a stream; the reply it ended is among `messages` then. */
export function withStreamDone(state, streamId) {
  if (state.streaming?.streamId === streamId) return settled(state, { ...state.streaming, done: true });
  const index = state.messages.findLastIndex((message) => message.streamId === streamId);
  if (index < 0 || state.messages[index].done) return null;
  const messages = [...state.messages];
  messages[index] = { ...messages[index], done: true };
  return { messages };
}

/**
 * The messages after the connection dropped: the reply being streamed, the
 * last of the agent's messages when it is a stream that never ended, is
 * marked as cut off.
 */
export function withInterruptedReply(state) {
  if (state.streaming !== null) {
    return settled(state, { ...state.streaming, interrupted: true });
  }
  const index = state.messages.findLastIndex((message) => message.role === 'bot');
  const reply = state.messages[index];
  if (reply?.streamId === undefined || reply.done || reply.interrupted) return null;
  const messages = [...state.messages];
  messages[index] = { ...reply, interrupted: true };
  return { messages };
}

/**
 * The chat after its connection was given up: what the agent was doing is
 * no longer known, a reply being streamed is cut off, and the messages no
 * frame followed (`unconfirmed`) are handed back.
 */
export function withConnectionLost(state, unconfirmed) {
  const cutOff = withInterruptedReply(state);
  const handedBack = withUnsentReturned({ ...state, ...cutOff }, unconfirmed);
  return { connection: 'lost', step: '', ...cutOff, ...handedBack };
}
