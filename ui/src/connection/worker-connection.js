// The one WebSocket to the worker: opening it, sending on it, and turning
// each message that arrives into a change of the page's state. It knows no
// view; the views show what the state says.
import { WORKER_ORIGIN } from '../platform/build-settings.js';
import { translator } from '../text/i18n.js';
import {
  showScreen,
  withCompletedReply,
  withInterruptedReply,
  withMessage,
  withStreamDone,
  withStreamPiece,
  withUnsentReturned,
} from '../state/page-state.js';
import { frameBytes, watchLiveness } from './worker-liveness.js';
import { storeAccountSettings, storedAgentSettings } from '../platform/web-storage.js';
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
 *
 * A chat message counts as delivered once any frame of the worker follows
 * it on the same connection. One still unconfirmed when its connection is
 * lost is never sent again: its bubble goes and its text is handed back
 * (`unsent` in the state), so it reaches the worker once or not at all and
 * the user sees which.
 */
export function createWorkerConnection(store) {
  // The connection in use: its socket, the chat messages sent on it that no
  // frame has followed yet, and the watch on its signs of life.
  let current = null;

  function isOpen() {
    return current !== null && current.socket.readyState === 1;
  }

  function sendOn(connection, message) {
    const text = JSON.stringify(message);
    connection.socket.send(text);
    const chat = message.type === 'chat';
    if (chat) connection.unconfirmed.push({ id: message.id, text: message.text });
    connection.liveness.sent(frameBytes(text), chat);
  }

  /** Sends one message when the connection is open; says whether it went. */
  function send(message) {
    if (!isOpen()) return false;
    sendOn(current, message);
    return true;
  }

  // What the agent was doing is no longer known once its connection is
  // gone, and what was sent on it without a frame after it may never have
  // arrived.
  function connectionLost(connection) {
    connection.liveness.stop();
    const { unconfirmed } = connection;
    connection.unconfirmed = [];
    store.update((state) => {
      const cutOff = withInterruptedReply(state);
      const handedBack = withUnsentReturned({ ...state, ...cutOff }, unconfirmed);
      return { connection: 'lost', step: '', ...cutOff, ...handedBack };
    });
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
    const connection = { socket: opening, unconfirmed: [], liveness: null };
    connection.liveness = watchLiveness(opening, () => {
      if (current === connection) lose();
    });
    current = connection;
    let opened = false;
    store.update({ connection: resumed ? 'reconnecting' : 'connecting' });

    // Handlers are properties, not listeners, so that drop() can detach
    // them before closing a connection it gives up.
    opening.onopen = () => {
      opened = true;
      sendOn(connection, registerMessage());
      sendOn(connection, convoListMessage());
      if (!resumed) {
        store.update({ connection: 'open', ...showScreen('chat'), messages: [], step: '', unsent: null });
        return;
      }
      const { currentConversationId } = store.state;
      store.update({ connection: 'open', requestedConversationId: currentConversationId });
      if (currentConversationId !== '') sendOn(connection, convoHistoryMessage(currentConversationId));
    };
    opening.onmessage = (event) => {
      // Any frame at all is a sign of life, and confirms what was sent before it.
      connection.liveness.heard();
      connection.unconfirmed = [];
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
      if (current === connection) current = null;
      if (opened || resumed) {
        connectionLost(connection);
        return;
      }
      connection.liveness.stop();
      const t = translator(store.state.language);
      store.update({
        connection: 'closed',
        ...showScreen('signin'),
        signInBusy: false,
        signInMessage: t('errConnectFailed'),
      });
    };
  }

  // Detaches the current connection's handlers and closes it, so its
  // closing and anything still arriving on it change nothing.
  function detachCurrent() {
    const detached = current;
    current = null;
    if (!detached) return null;
    const { socket } = detached;
    socket.onopen = null;
    socket.onmessage = null;
    socket.onclose = null;
    socket.onerror = null;
    detached.liveness.stop();
    try {
      socket.close();
    } catch {
      // A connection that fails to close is gone all the same.
    }
    return detached;
  }

  /**
   * Detaches and closes the current connection, so its closing changes
   * nothing, and leaves the page without one: a reconnection waiting for
   * its turn gives up.
   */
  function drop() {
    detachCurrent();
    store.update({ connection: 'none' });
  }

  /**
   * Gives the current connection up as lost, however open it looks: it is
   * detached and closed, and the page goes on as after a lost connection
   * (`connection` 'lost', unconfirmed messages handed back).
   */
  function lose() {
    const detached = detachCurrent();
    if (detached) connectionLost(detached);
    else store.update({ connection: 'lost', step: '' });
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

  return { connect, drop, lose, send, isOpen, applyWorkerMessage };
}
