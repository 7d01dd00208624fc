// Plays the native side behind the real bridge: answers the bridge's request
// events from a table of command handlers and records every call.
const REQUEST_EVENT = 'nomari-bridge:request';
const REPLY_EVENT = 'nomari-bridge:reply';

export function installNativeStandIn() {
  const calls = [];
  const handlers = new Map();

  function reply(id, outcome) {
    const detail = outcome.ok
      ? JSON.stringify({ id, ok: true, json: JSON.stringify(outcome.value ?? null) })
      : JSON.stringify({ id, ok: false, error: outcome.error });
    document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail }));
  }

  async function onRequest(event) {
    const { id, cmd, args } = JSON.parse(event.detail);
    calls.push({ cmd, args });
    const handler = handlers.get(cmd);
    if (!handler) {
      reply(id, { ok: false, error: `unknown command: ${cmd}` });
      return;
    }
    try {
      reply(id, { ok: true, value: await handler(args) });
    } catch (error) {
      reply(id, { ok: false, error: String(error) });
    }
  }

  document.addEventListener(REQUEST_EVENT, onRequest);
  return {
    calls,
    /** A handler returns the result, a promise of it, or throws the error text. */
    on(cmd, handler) {
      handlers.set(cmd, handler);
    },
    callsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
    uninstall() {
      document.removeEventListener(REQUEST_EVENT, onRequest);
    },
  };
}

/** A promise with its settle functions, for answers the test releases. */
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise callbacks and bridge replies run. */
export async function settle() {
  for (let round = 0; round < 10; round += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
