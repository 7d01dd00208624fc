// The worker's message format: the messages the page sends, built with their
// fields in a fixed order, and the decisions about the messages it receives.
// No DOM and no socket here, so the rules can be checked on their own.

export function workerUrl(workerOrigin, workerToken) {
  return `${workerOrigin}/ws/v2?token=${encodeURIComponent(workerToken)}`;
}

export const registerMessage = () => ({ type: 'register', role: 'mobile' });

export const convoListMessage = () => ({ type: 'convo_list' });

export const convoHistoryMessage = (conversationId) => ({ type: 'convo_history', conversationId });

export function newMessageId() {
  const time = Date.now().toString(36);
  const random = Math.random().toString(36).split('.')[1] ?? '';
  return `c-${time}${random.slice(0, 4)}`;
}

/** A chat message of the user's, with its fields in the worker's order. */
export function chatMessage({ text, orgId, conversationId }) {
  return { type: 'chat', id: newMessageId(), text, orgId, deptId: '', conversationId, issuedAt: Date.now() };
}

/** Parses one frame; null for anything that is not a JSON object in text. */
export function parseFrame(data) {
  if (typeof data !== 'string') return null;
  let value;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

const isMissing = (value) => value === undefined || value === null;

/**
 * Steps and replies of another conversation stay out of the one on screen;
 * with a new conversation on screen, or without an id on the message, they
 * are shown.
 */
export function belongsOnScreen(message, currentConversationId) {
  const id = message.conversationId;
  if (isMissing(id) || id === '' || currentConversationId === '') return true;
  return id === currentConversationId;
}

/** The text a `result` shows, or null when it shows nothing. */
export function resultText(message) {
  const result = message.result;
  const inner = result !== null && typeof result === 'object' ? result : {};
  const candidates = [inner.text, inner.message, message.error];
  const taken = candidates.find((candidate) => !isMissing(candidate));
  return isMissing(taken) || taken === '' ? null : String(taken);
}

/** The text a `task_result` shows, or null when it shows nothing. */
export function taskResultText(message) {
  const result = message.result;
  const text = typeof result === 'string' ? result : result?.text;
  return isMissing(text) || text === '' ? null : String(text);
}

/** The desktop agent's status after a `desktop_status`. */
export function nextDesktopStatus(message, previousLauncherVersion) {
  const online = Boolean(message.online);
  const reported = message.launcherVersion;
  let launcherVersion = typeof reported === 'string' && reported !== '' ? reported : previousLauncherVersion;
  if (!online) launcherVersion = null;
  return { online, launcherVersion };
}

/** A conversation created by the worker is adopted only for a new chat. */
export function adoptedConversationId(message, currentConversationId) {
  const id = message.id;
  return typeof id === 'string' && id !== '' && currentConversationId === '' ? id : null;
}

/** Text of a missing field as the views take it. */
export function textOrEmpty(value) {
  return isMissing(value) ? '' : String(value);
}
