// The page's state in one place. Each change replaces the state with a new
// frozen object; subscribers get the new state and the one they saw last,
// so a view tells what changed by comparing the parts it shows.
//
// A change made while subscribers are being told of another one is applied
// at once and told after it, so every subscriber sees the changes in order
// and never a state older than one it has already seen.
export function createStore(initialState) {
  let state = Object.freeze({ ...initialState });
  const subscribers = [];
  let notifying = false;

  function notify() {
    if (notifying) return;
    notifying = true;
    try {
      while (subscribers.some((subscriber) => subscriber.seen !== state)) {
        for (const subscriber of [...subscribers]) {
          if (subscriber.seen === state) continue;
          const previous = subscriber.seen;
          subscriber.seen = state;
          subscriber.listener(state, previous);
        }
      }
    } finally {
      notifying = false;
    }
  }

  return {
    get state() {
      return state;
    },

    /** Merges the changes (or what a function of the state returns) into the state. */
    update(changes) {
      const patch = typeof changes === 'function' ? changes(state) : changes;
      if (!patch || Object.keys(patch).every((key) => Object.is(state[key], patch[key]))) return;
      state = Object.freeze({ ...state, ...patch });
      notify();
    },

    /** Calls `listener(state, previous)` after every change; returns the unsubscribe function. */
    subscribe(listener) {
      const subscriber = { listener, seen: state };
      subscribers.push(subscriber);
      return () => {
        const index = subscribers.indexOf(subscriber);
        if (index >= 0) subscribers.splice(index, 1);
      };
    },
  };
}
