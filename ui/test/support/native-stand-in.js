// Plays the native side behind the page's real bridge client (bridge.js):
// the bridge dispatches request events on the document and waits for reply
// events, so whatever answers those events stands in for the native side.

/**
 * Answers the bridge's requests on `doc` through `answer(cmd, args)`, which
 * returns (or resolves with) the command's result, or throws (rejects with)
 * its failure text. Self-contained, so that real-browser tests can inject
 * its source into a page as it stands. Returns the function that stops it.
 */
export function answerBridgeRequests(doc, answer) {
  const reply = (detail) => doc.dispatchEvent(new CustomEvent('nomari-bridge:reply', { detail: JSON.stringify(detail) }));
  async function onRequest(event) {
    const { id, cmd, args } = JSON.parse(event.detail);
    try {
      const value = await answer(cmd, args);
      reply({ id, ok: true, json: JSON.stringify(value ?? null) });
    } catch (error) {
      reply({ id, ok: false, error: String(error) });
    }
  }
  doc.addEventListener('nomari-bridge:request', onRequest);
  return () => doc.removeEventListener('nomari-bridge:request', onRequest);
}

/** A handler that refuses with a plain string, as native commands do. */
export const refuse = (text) => () => {
  throw text;
};

/**
 * The native side of a jsdom page test: each command answers from a
 * handler the test sets (`on`), the session-token commands from a stand-in
 * credential store (`tokenStore`), and every call is recorded.
 */
export function installNativeStandIn(doc = document) {
  const calls = [];
  const handlers = new Map();
  const tokenStore = { token: null, available: true };
  const storeCommand = (operation) => (args) => {
    if (!tokenStore.available) throw '자격 증명 저장소를 사용할 수 없습니다.';
    return operation(args);
  };
  handlers.set('session_token_get', storeCommand(() => tokenStore.token));
  handlers.set('session_token_set', storeCommand(({ token }) => {
    tokenStore.token = token;
    return null;
  }));
  handlers.set('session_token_delete', storeCommand(() => {
    tokenStore.token = null;
    return null;
  }));
  handlers.set('open_external', () => null);

  const stop = answerBridgeRequests(doc, (cmd, args) => {
    calls.push({ cmd, args });
    const handler = handlers.get(cmd);
    if (!handler) throw `unknown command: ${cmd}`;
    return handler(args);
  });

  return {
    calls,
    tokenStore,
    /** A handler returns the result, a promise of it, or throws the failure text. */
    on(cmd, handler) {
      handlers.set(cmd, handler);
    },
    callsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
    commandNames: () => calls.map((call) => call.cmd),
    uninstall: stop,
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
