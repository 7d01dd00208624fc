// The one WebSocket to the worker: opening it, sending on it, watching its
// signs of life, and handing each frame that arrives to worker-frames.js.
// What happens to the connection shows in the state (`connection`); the
// actions store and translate what needs it, the views show the rest.
import { WORKER_ORIGIN } from '../platform/build-settings.js';
import { showScreen } from '../state/page-state.js';
import { noMessages, withConnectionLost } from '../state/message-rules.js';
import { frameBytes, watchLiveness } from './worker-liveness.js';
import { createFrameHandler } from './worker-frames.js';
import { convoHistoryMessage, convoListMessage, parseFrame, registerMessage, workerUrl } from './worker-protocol.js';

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
    if (chat) connection.unconfirmed.push({ id: message.id, text: message.text, conversationId: message.conversationId });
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
    store.update((state) => withConnectionLost(state, unconfirmed));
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
        store.update({ connection: 'open', ...showScreen('chat'), ...noMessages(), step: '', unsent: null });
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
      // The sign-in screen; the connection actions give it its message.
      store.update({ connection: 'closed', ...showScreen('signin'), signInBusy: false });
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

  const applyWorkerMessage = createFrameHandler(store, send);

  return { connect, drop, lose, send, isOpen, applyWorkerMessage };
}
