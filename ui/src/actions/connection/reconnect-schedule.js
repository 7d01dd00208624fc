// When the next attempt to connect again comes: after a random wait below a
// bound that doubles with each failure, from 1 s up to 30 s, and never while
// the system has no network.

const FIRST_BOUND_MS = 1000;
const LONGEST_BOUND_MS = 30_000;

/** The wait before the attempt after `failures` failed ones: full jitter below a doubling bound. */
export function reconnectDelay(failures, random = Math.random) {
  return random() * Math.min(LONGEST_BOUND_MS, FIRST_BOUND_MS * 2 ** failures);
}

/**
 * The timer of the next attempt. `waitForTurn(networkUp)` sets the state to
 * `reconnecting` and calls `attempt` after the delay, or to `offline`
 * without a network; `cancel` clears the timer; `reset` forgets the failures
 * once a connection is open or no longer wanted.
 */
export function createReconnectSchedule(store, attempt, random = Math.random) {
  let timer = null;
  let failures = 0;

  function cancel() {
    clearTimeout(timer);
    timer = null;
  }

  function waitForTurn(networkUp) {
    cancel();
    if (!networkUp) {
      store.update({ connection: 'offline' });
      return;
    }
    store.update({ connection: 'reconnecting' });
    timer = setTimeout(attempt, reconnectDelay(failures, random));
    failures += 1;
  }

  return {
    waitForTurn,
    cancel,
    reset() {
      cancel();
      failures = 0;
    },
  };
}
