// Desktop notices of replies that come in while the user is away from the
// window. The native side knows for sure whether the user has the window
// before them (shown and active) and posts nothing then; this side decides
// whether the user wants notices at all and what one says, and takes a
// notice back once its conversation is seen. Bridge calls only; no DOM.
import { invoke } from '../platform/bridge.js';
import { replyNotice } from './reply-notice-content.js';

export function createReplyNotices(store) {
  // Conversations whose notice may still be on the desktop.
  const noticed = new Set();

  async function post(state, reply) {
    const notice = replyNotice(state, reply);
    if (!notice) return;
    try {
      if ((await invoke('notify_reply', notice)) === true) noticed.add(notice.conversationId);
    } catch {
      // No notification service, or a notice the native side refused: the
      // reply is in the chat all the same.
    }
  }

  function withdraw(conversationId) {
    if (!noticed.delete(conversationId)) return;
    invoke('notify_withdraw', { conversationId }).catch(() => {});
  }

  store.subscribe((state, previous) => {
    if (state.lastReply !== previous.lastReply && state.lastReply !== null && state.notifyReplies) {
      post(state, state.lastReply);
    }
    if (state.currentConversationId !== previous.currentConversationId) withdraw(state.currentConversationId);
  });

  return {
    /** The user has the window before them again: the conversation on screen is seen. */
    windowSeen() {
      withdraw(store.state.currentConversationId);
    },
  };
}
