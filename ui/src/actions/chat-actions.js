// What the user does in the chat: sending a message, opening a conversation
// from the sidebar, starting a new one, and asking the desktop agent to
// update its launcher. State changes and worker messages only; no DOM.
import { translator } from '../text/i18n.js';
import { noMessages, withMessage } from '../state/message-rules.js';
import { withDraftText } from '../state/draft-rules.js';
import { chatMessage, convoHistoryMessage } from '../connection/worker-protocol.js';

export function createChatActions(store, worker) {
  /**
   * Sends a message typed in the composer; says whether it went. Nothing
   * is sent, and the text stays, while the connection is not open. A
   * message that went ends whatever note said an earlier one was not sent,
   * and clears the draft it was typed in.
   */
  function sendChat(typedText) {
    const text = typedText.trim();
    if (text === '' || !worker.isOpen()) return false;
    const { orgId, currentConversationId, language } = store.state;
    const message = chatMessage({ text, orgId, conversationId: currentConversationId });
    if (!worker.send(message)) return false;
    store.update((state) => ({
      ...withMessage(state, 'user', text, message.id),
      step: translator(language)('processing'),
      unsent: null,
      drafts: withDraftText(state.drafts, currentConversationId, ''),
    }));
    return true;
  }

  /** Shows a conversation from the sidebar and asks the worker for its history. */
  function openConversation(id) {
    if (!worker.isOpen()) return;
    store.update({ currentConversationId: id, requestedConversationId: id, ...noMessages(), step: '' });
    worker.send(convoHistoryMessage(id));
  }

  /**
   * The user activated the desktop notice of a conversation's reply: shows
   * that conversation, with nothing lying over it. A conversation the
   * workspace no longer lists (another workspace's, a deleted one) is
   * passed over without a word.
   */
  function openNotifiedConversation(id) {
    const { conversations, currentConversationId, screen } = store.state;
    if (typeof id !== 'string' || id === '' || screen?.name !== 'chat') return;
    if (!conversations.some((entry) => entry?.id === id)) return;
    store.update({ overlay: null });
    if (id !== currentConversationId) openConversation(id);
  }

  /** Starts a new conversation on screen; the worker hears of it with the first message. */
  function startNewChat() {
    store.update({ currentConversationId: '', ...noMessages(), step: '' });
  }

  function requestLauncherUpdate() {
    worker.send({ type: 'launcher_update' });
    store.update({ overlay: null });
  }

  return { sendChat, openConversation, openNotifiedConversation, startNewChat, requestLauncherUpdate };
}
