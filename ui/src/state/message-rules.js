// The rules for the chat's messages: a message added, a streamed reply
// growing piece by piece and ending, a reply cut off or handed back when its
// connection goes. Each takes the state and returns the changes to it (null
// for none). No DOM here.
import { withTextsReturned } from './draft-rules.js';

/** The messages with one more at the end; a message the user sent carries its chat message's `id`. */
export function withMessage(state, role, text, id) {
  const message = id === undefined ? { role, text } : { role, text, id };
  return { messages: [...state.messages, message] };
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
  const index = state.messages.findLastIndex((message) => message.streamId === streamId);
  if (index < 0) {
    if (state.streamIds.includes(streamId)) return null;
    const message = { role: 'bot', streamId, text: piece, piece, pieces: 1 };
    return { messages: [...state.messages, message], streamIds: [...state.streamIds, streamId] };
  }
  const previous = state.messages[index];
  const messages = [...state.messages];
  messages[index] = { ...previous, text: previous.text + piece, piece, pieces: previous.pieces + 1 };
  return { messages };
}

/** The messages after the end of a stream. */
export function withStreamDone(state, streamId) {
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
