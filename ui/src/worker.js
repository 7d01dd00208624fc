// The one WebSocket to the worker: opening it, sending on it, and turning
// each message that arrives into a change of the page's state. It knows no
// view; the views show what the state says.
import { WORKER_ORIGIN } from './config.js';
import { translator } from './i18n.js';
import {
  showScreen,
  withCompletedReply,
  withInterruptedReply,
  withMessage,
  withStreamDone,
  withStreamPiece,
} from './page-state.js';
import { storeAccountSettings, storedAgentSettings } from './storage.js';
import {
  adoptedConversationId,
  belongsOnScreen,
  convoHistoryMessage,
  convoListMessage,
  nextDesktopStatus,
  parseFrame,
  registerMessage,
  resultText,
  taskResultText,
  textOrEmpty,
  workerUrl,
} from './worker-protocol.js';

/**
 * The worker connection of one page. A message sent while the connection is
 * not open is dropped on purpose: nothing is queued, so a later connection
 * can never replay stale actions.
 */
export function createWorkerConnection(store) {
  let socket = null;

  function isOpen() {
    return socket !== null && socket.readyState === 1;
  }

  /** Sends one message when the connection is open; says whether it went. */
  function send(message) {
    if (!isOpen()) return false;
    socket.send(JSON.stringify(message));
    return true;
  }

  /**
   * Opens a connection with a worker token. A first connection draws the
   * chat screen when it opens and sends the page to the sign-in screen when
   * it fails to; a `resumed` one (after a lost connection) keeps the screen
   * as it is, asks again for the conversation on screen, and reports a
   * failure as a lost connection, as does any connection that closes once
   * open.
   */
  function connect(workerToken, { resumed = false } = {}) {
    const opening = new WebSocket(workerUrl(WORKER_ORIGIN, workerToken));
    socket = opening;
    let opened = false;
    store.update({ connection: resumed ? 'reconnecting' : 'connecting' });

    // Handlers are properties, not listeners, so that drop() can detach
    // them before closing a connection it gives up.
    opening.onopen = () => {
      opened = true;
      opening.send(JSON.stringify(registerMessage()));
      opening.send(JSON.stringify(convoListMessage()));
      if (!resumed) {
        store.update({ connection: 'open', ...showScreen('chat'), messages: [], step: '' });
        return;
      }
      const { currentConversationId } = store.state;
      store.update({ connection: 'open', requestedConversationId: currentConversationId });
      if (currentConversationId !== '') opening.send(JSON.stringify(convoHistoryMessage(currentConversationId)));
    };
    opening.onmessage = (event) => {
      const message = parseFrame(event.data);
      if (!message) return;
      try {
        applyWorkerMessage(message);
      } catch {
        // One bad message must not stop the ones after it.
      }
    };
    opening.onerror = () => {
      try {
        opening.close();
      } catch {
        // The close event that follows is what matters.
      }
    };
    opening.onclose = () => {
      if (socket === opening) socket = null;
      if (opened || resumed) {
        // What the agent was doing is no longer known once its connection is gone.
        store.update((state) => ({ connection: 'lost', step: '', ...withInterruptedReply(state) }));
        return;
      }
      const t = translator(store.state.language);
      store.update({
        connection: 'closed',
        ...showScreen('signin'),
        signInBusy: false,
        signInMessage: t('errConnectFailed'),
      });
    };
  }

  /**
   * Detaches and closes the current connection, so its closing changes
   * nothing, and leaves the page without one: a reconnection waiting for
   * its turn gives up.
   */
  function drop() {
    const dropped = socket;
    socket = null;
    if (dropped) {
      dropped.onclose = null;
      dropped.onerror = null;
      try {
        dropped.close();
      } catch {
        // A connection that fails to close is gone all the same.
      }
    }
    store.update({ connection: 'none' });
  }

  const onScreen = (message) => belongsOnScreen(message, store.state.currentConversationId);

  const handlers = {
    convo_list(message) {
      if (Array.isArray(message.conversations)) store.update({ conversations: message.conversations });
    },

    convo_created(message) {
      const id = adoptedConversationId(message, store.state.currentConversationId);
      if (id === null) return;
      store.update({ currentConversationId: id });
      send(convoListMessage());
    },

    convo_history(message) {
      if (message.conversationId !== store.state.requestedConversationId) return;
      const entries = Array.isArray(message.messages) ? message.messages : [];
      store.update({
        currentConversationId: message.conversationId,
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

    org_settings(message) {
      storeAccountSettings(message);
      store.update({ agentSettings: storedAgentSettings() });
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

  /** Applies one parsed worker message; unknown types are ignored. */
  function applyWorkerMessage(message) {
    const handler = Object.hasOwn(handlers, message?.type) ? handlers[message.type] : null;
    if (handler) handler(message);
  }

  return { connect, drop, send, isOpen, applyWorkerMessage };
}
