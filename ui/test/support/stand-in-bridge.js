// A stand-in for the native side: each command answers from a handler the
// test sets; every call is recorded as [command, args].
export function createStandInBridge() {
  const calls = [];
  const handlers = {};
  return {
    calls,
    handlers,
    commandNames: () => calls.map(([command]) => command),
    invoke(command, args = {}) {
      calls.push([command, args]);
      const handler = handlers[command];
      if (!handler) return Promise.reject(`unknown command: ${command}`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
}

/** A handler that rejects with a plain string, as native commands do. */
export const refuse = (text) => () => {
  throw text;
};

/** Lets every pending promise callback run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
