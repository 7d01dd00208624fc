// Keeping the worker connection: after an open connection is lost, the page
// connects again by itself, with a fresh worker token for each attempt,
// waiting a random time below a bound that doubles with each failure (from
// 1 s up to 30 s), and at once when the network comes back, the machine
// wakes or the window is shown again. A connection is given up as lost
// when the network goes, and when it shows signs of being dead (see
// worker-liveness.js), even while it still looks open. Attempts never
// overlap; a page left without a connection on purpose (a sign-out, a
// workspace switch) stops.
// State changes, native calls and the connection only; no DOM.
import { invoke } from '../../platform/bridge.js';
import { translator } from '../../text/i18n.js';
import { showScreen } from '../../state/page-state.js';
import { forgetSessionToken } from '../../platform/session-token.js';

const FIRST_BOUND_MS = 1000;
const LONGEST_BOUND_MS = 30_000;

// The service's refusal of a session token it no longer accepts.
const UNAUTHORIZED = 'unauthorized';

/** The wait before the attempt after `failures` failed ones: full jitter below a doubling bound. */
export function reconnectDelay(failures, random = Math.random) {
  return random() * Math.min(LONGEST_BOUND_MS, FIRST_BOUND_MS * 2 ** failures);
}

const WAITING = new Set(['lost', 'reconnecting', 'offline']);

export function createConnectionActions(store, worker, { random = Math.random, online = true } = {}) {
  let timer = null;
  let failures = 0;
  let networkUp = online;
  // The attempt in flight, from asking for a token until its connection
  // opens or fails; a newer state makes an older attempt stale.
  let attempt = null;

  function cancel() {
    clearTimeout(timer);
    timer = null;
    attempt = null;
  }

  function waitForTurn() {
    cancel();
    if (!networkUp) {
      store.update({ connection: 'offline' });
      return;
    }
    store.update({ connection: 'reconnecting' });
    timer = setTimeout(attemptNow, reconnectDelay(failures, random));
    failures += 1;
  }

  store.subscribe((state, previous) => {
    if (state.connection === previous.connection) return;
    if (state.connection === 'open' || state.connection === 'none') {
      cancel();
      failures = 0;
    } else if (state.connection === 'lost') {
      attempt = null;
      waitForTurn();
    }
  });

  // The session is gone: the sign-in screen, as a failed restore shows it.
  async function sessionGone() {
    worker.drop();
    await forgetSessionToken();
    store.update(showScreen('signin'));
  }

  // A refusal for the workspace ends as a failed switch to it does.
  function workspaceRefused(text) {
    worker.drop();
    const t = translator(store.state.language);
    store.update({ ...showScreen('signin'), signInBusy: false, signInMessage: `${t('errSwitchWs')} (${text})` });
  }

  async function refused(text, ticket, jwt) {
    if (text === UNAUTHORIZED) {
      await sessionGone();
      return;
    }
    // The service answers the account request whenever it can be reached;
    // a token refused by a service that answers is a refusal, anything
    // else a service out of reach for now.
    const reachable = await invoke('get_account', { jwt }).then(() => true, () => false);
    if (attempt !== ticket) return;
    attempt = null;
    if (reachable) workspaceRefused(text);
    else waitForTurn();
  }

  /** Tries to connect again now, when the page is waiting to and no attempt is under way. */
  async function attemptNow() {
    if (!WAITING.has(store.state.connection) || attempt !== null) return;
    clearTimeout(timer);
    timer = null;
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
