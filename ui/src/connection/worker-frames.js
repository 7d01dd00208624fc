// What each message of the worker changes in the page's state. The
// only other effect is the list asked for again when the worker has
// created a conversation. Nothing here is stored or translated: what the
// state then says is for the actions and the views to act on.
import { withCompletedReply, withMessage, withStreamDone, withStreamPiece } from '../state/message-rules.js';
import { withNewChatAdopted } from '../state/draft-rules.js';
import {
  adoptedConversationId,
  belongsOnScreen,
  convoListMessage,
  nextDesktopStatus,
  resultText,
  taskResultText,
  textOrEmpty,
} from './worker-protocol.js';

/**
 * The function that applies one parsed worker message to the store;
 * unknown types are ignored. `send` sends a message on the connection.
 */
export function createFrameHandler(store, send) {
  const onScreen = (message) => belongsOnScreen(message, store.state.currentConversationId);

  const handlers = {
    convo_list(message) {
      if (Array.isArray(message.conversations)) store.update({ conversations: message.conversations });
    },

    convo_created(message) {
      const id = adoptedConversationId(message, store.state.currentConversationId);
      if (id === null) return;
      store.update((state) => ({ currentConversationId: id, drafts: withNewChatAdopted(state.drafts, id) }));
      send(convoListMessage());
    },

    convo_history(message) {
      if (message.conversationId !== store.state.requestedConversationId) return;
      const entries = Array.isArray(message.messages) ? message.messages : [];
      store.update({
        currentConversationId: message.conversationId,
        streaming: null,
        messages: entries.map((entry) => ({
          role: entry?.role === 'user' ? 'user' : 'bot',
          text: textOrEmpty(entry?.text),
        })),
      });
    },

    desktop_status(message) {
      const status = nextDesktopStatus(message, store.state.launcherVersion);
      store.update({ desktopOnline: status.online, launcherVersion: status.launcherVersion });
    },

    agent_step(message) {
      if (!onScreen(message)) return;
      if (typeof message.text === 'string' && message.text !== '') store.update({ step: message.text });
    },

    chat_chunk(message) {
      if (!onScreen(message)) return;
      if (message.done) {
        const streamId = textOrEmpty(message.streamId);
        store.update((state) => {
          const done = withStreamDone(state, streamId);
          // A second end of one stream, or the end of a stream no longer
          // shown, is no reply of its own.
          if (!done) return { step: '' };
          const reply = done.messages.findLast((entry) => entry.streamId === streamId);
          return { step: '', ...done, ...withCompletedReply(state, message.conversationId, reply.text) };
        });
        return;
      }
      const piece = textOrEmpty(message.delta);
      store.update((state) => withStreamPiece(state, textOrEmpty(message.streamId), piece));
    },

    chat(message) {
      if (!onScreen(message)) return;
      const text = textOrEmpty(message.text);
      store.update((state) => ({
        step: '',
        ...withMessage(state, 'bot', text),
        ...withCompletedReply(state, message.conversationId, text),
      }));
    },

    result(message) {
      showReply(message, resultText(message));
    },

    task_result(message) {
      showReply(message, taskResultText(message));
    },

    // Taking them over, and keeping them on this machine, is the settings actions' part.
    org_settings(message) {
      store.update({ agentSettingsFromService: { autonomous: message.autonomous, autoApprove: message.autoApprove } });
    },
  };

  // A result shows its text, when it has one, as a reply of the agent's.
  function showReply(message, text) {
    if (text === null) {
      store.update({ step: '' });
      return;
    }
    store.update((state) => ({
      step: '',
      ...withMessage(state, 'bot', text),
      ...withCompletedReply(state, message.conversationId, text),
    }));
  }

  return function applyWorkerMessage(message) {
    const handler = Object.hasOwn(handlers, message?.type) ? handlers[message.type] : null;
    if (handler) handler(message);
  };

}
