// Keeping the worker connection: after an open connection is lost, the page
// connects again by itself, with a fresh worker token for each attempt, when
// its turn comes (reconnect-schedule.js), and at once when the network
// comes back, the machine wakes or the window is shown again. A connection
// is given up as lost when the network goes, and when it shows signs of
// being dead (see connection/worker-liveness.js), even while it still looks
// open. Attempts never overlap; a page left without a connection on purpose
// (a sign-out, a workspace switch) stops. A first connection that fails to
// open gets its message on the sign-in screen here.
// State changes, native calls and the connection only; no DOM.
import { invoke } from '../../platform/bridge.js';
import { translator } from '../../text/i18n.js';
import { createReconnectSchedule } from './reconnect-schedule.js';
import { endSession, endsSession, refuseWorkspace, serviceReachable } from './token-refusal.js';

const WAITING = new Set(['lost', 'reconnecting', 'offline']);

export function createConnectionActions(store, worker, { random = Math.random, online = true } = {}) {
  let networkUp = online;
  // The attempt in flight, from asking for a token until its connection
  // opens or fails; a newer state makes an older attempt stale.
  let attempt = null;
  const schedule = createReconnectSchedule(store, () => attemptNow(), random);

  function waitForTurn() {
    attempt = null;
    schedule.waitForTurn(networkUp);
  }

  // Subscribed before any view, so the views see the sign-in screen and its
  // message drawn together.
  store.subscribe((state, previous) => {
    if (state.connection === previous.connection) return;
    if (state.connection === 'open' || state.connection === 'none') {
      attempt = null;
      schedule.reset();
    } else if (state.connection === 'lost') {
      waitForTurn();
    } else if (state.connection === 'closed') {
      store.update({ signInMessage: translator(state.language)('errConnectFailed') });
    }
  });

  async function refused(text, ticket, jwt) {
    if (endsSession(text)) {
      await endSession(store, worker);
      return;
    }
    const reachable = await serviceReachable(jwt);
    if (attempt !== ticket) return;
    attempt = null;
    if (reachable) refuseWorkspace(store, worker, text);
    else waitForTurn();
  }

  /** Tries to connect again now, when the page is waiting to and no attempt is under way. */
  async function attemptNow() {
    if (!WAITING.has(store.state.connection) || attempt !== null) return;
    schedule.cancel();
    if (!networkUp) {
      store.update({ connection: 'offline' });
      return;
    }
    const ticket = {};
    attempt = ticket;
    store.update({ connection: 'reconnecting' });
    const { jwt, orgId } = store.state;
    let token;
    try {
      token = await invoke('get_worker_token', { jwt, orgId });
    } catch (error) {
      if (attempt === ticket) await refused(String(error), ticket, jwt);
      return;
    }
    if (attempt !== ticket) return;
    worker.connect(token, { resumed: true });
  }

  /**
   * Gives up a connection that may be dead without saying so (it is
   * treated as lost: unconfirmed messages are handed back) and connects
   * again at once.
   */
  function replaceConnection() {
    if (store.state.connection === 'open') worker.lose();
    attemptNow();
  }

  return {
    attemptNow,
    /** The machine woke from sleep: a connection that looks open may be dead. */
    machineWoke: replaceConnection,
    /**
     * The system's network came or went. Without a network a connection
     * that looks open, or one being opened, is as good as lost: the page
     * says so at once and waits for the network instead of keeping it.
     */
    networkChanged(available) {
      networkUp = available;
      if (!available) {
        const { connection } = store.state;
        if (connection === 'open' || connection === 'reconnecting') worker.lose();
        else if (WAITING.has(connection)) waitForTurn();
        return;
      }
      replaceConnection();
    },
  };
}
