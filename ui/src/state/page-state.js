// The shape of the page's state, what it is at start, and the rules that
// derive values from it. No DOM here.

export const DEFAULT_WORKSPACE_NAME = 'nomari';

/** What a signed-out page shows of the account. */
export const SIGNED_OUT = Object.freeze({
  orgId: '',
  jwt: '',
  wsName: DEFAULT_WORKSPACE_NAME,
  user: Object.freeze({ name: '', email: '' }),
  workspaces: Object.freeze([]),
});

/** What belongs to one workspace's connection and goes with it. */
export const NO_WORKSPACE_STATE = Object.freeze({
  conversations: Object.freeze([]),
  currentConversationId: '',
  requestedConversationId: '',
  streamIds: Object.freeze([]),
  desktopOnline: false,
  launcherVersion: null,
  // Messages handed back after their connection was lost unconfirmed:
  // { text }, a new object each time, for the composer to take in; null
  // once the user sends again.
  unsent: null,
});

/**
 * The state at start. `screen` is replaced by a new object each time a
 * screen is drawn anew; `overlay` ('account' or 'settings') and `dialog`
 * ('create-workspace') are what lies over it.
 */
export function initialState({
  language,
  fontScale,
  sidebarCollapsed,
  agentSettings,
  notifyReplies = true,
  colorSchemeSetting = 'system',
  systemColorScheme = null,
}) {
  return {
    screen: null,
    overlay: null,
    dialog: null,
    language,
    fontScale,
    // The user's choice of style: 'system', 'light' or 'dark'.
    colorSchemeSetting,
    // What the desktop asks for, 'light' or 'dark'; null until the native
    // side has said.
    systemColorScheme,
    sidebarCollapsed,
    agentSettings,
    // Whether a reply that comes in while the user is away from the window
    // is announced on the desktop.
    notifyReplies,
    // 'none', 'connecting' (a first connection), 'open', 'lost' (an open
    // connection closed), 'reconnecting' or 'offline'.
    connection: 'none',
    signInBusy: false,
    signInMessage: '',
    creationBusy: false,
    creationError: '',
    ...SIGNED_OUT,
    ...NO_WORKSPACE_STATE,
    messages: Object.freeze([]),
    step: '',
    // The latest reply that came in whole, { conversationId, text }: a new
    // object for each one, so a change of it means one more reply.
    lastReply: null,
  };
}

/** Changes that draw a screen anew; whatever lay over the old one goes with it. */
export function showScreen(name) {
  return { screen: { name }, overlay: null, dialog: null };
}

/** The style the page shows: the user's choice, else the desktop's, else light. */
export function effectiveColorScheme(state) {
  if (state.colorSchemeSetting === 'light' || state.colorSchemeSetting === 'dark') return state.colorSchemeSetting;
  return state.systemColorScheme ?? 'light';
}

/** Whether the style still waits for the desktop's answer. */
export function colorSchemePending(state) {
  return state.colorSchemeSetting === 'system' && state.systemColorScheme === null;
}

export function currentWorkspace(state) {
  return state.workspaces.find((workspace) => workspace?.id === state.orgId) ?? null;
}

const KOREAN_POSSESSIVE_ENDING = /\s*의\s*(회사|워크스페이스|팀|조직)\s*$/;

/** Drops a Korean "X's company/workspace/team" ending; never empties the name. */
export function workspaceDisplayName(name) {
  const shortened = name.replace(KOREAN_POSSESSIVE_ENDING, '').trim();
  return shortened === '' ? name : shortened;
}

/** The messages with one more at the end; a message the user sent carries its chat message's `id`. */
export function withMessage(state, role, text, id) {
  const message = id === undefined ? { role, text } : { role, text, id };
  return { messages: [...state.messages, message] };
}

/**
 * Hands back messages sent on a connection that was lost before any frame
 * followed them (`unconfirmed`: their ids and texts, in order): their
 * bubbles go, and their texts, one paragraph each, become `unsent`. They
 * are the latest messages with those ids, so the search runs from the end.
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
