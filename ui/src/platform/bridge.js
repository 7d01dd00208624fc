// The page's only way to the native side. The native command handler lives
// in an isolated script world that the page cannot touch; a relay injected
// into that world listens for request events on the document and answers
// with reply events. Event details are JSON text so that nothing but plain
// data crosses between the worlds. docs/bridge.md describes the transport.

const REQUEST_EVENT = 'nomari-bridge:request';
const REPLY_EVENT = 'nomari-bridge:reply';
const NATIVE_EVENT = 'nomari-bridge:event';

const pendingCalls = new Map();
let lastCallId = 0;

function settle(event) {
  let reply;
  try {
    reply = JSON.parse(event.detail);
  } catch {
    return;
  }
  const call = pendingCalls.get(reply?.id);
  if (!call) return;
  pendingCalls.delete(reply.id);
  if (reply.ok) {
    let value;
    try {
      value = reply.json === undefined ? null : JSON.parse(reply.json);
    } catch {
      call.reject('invalid reply from the native side');
      return;
    }
    call.resolve(value);
  } else {
    // A rejection is the plain failure text itself, never an Error object.
    call.reject(String(reply.error ?? ''));
  }
}

document.addEventListener(REPLY_EVENT, settle);

/**
 * Calls a native command. Resolves with its JSON result; rejects with its
 * failure text as a plain string.
 */
export function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    lastCallId += 1;
    const id = lastCallId;
    pendingCalls.set(id, { resolve, reject });
    document.dispatchEvent(
      new CustomEvent(REQUEST_EVENT, { detail: JSON.stringify({ id, cmd, args }) }),
    );
  });
}

/**
 * Calls `listener(name, data)` for each event the native side sends (the
 * machine waking, the network changing…): a `nomari-bridge:event` whose
 * detail is the JSON text `{"name": …, …data}`. Returns the function that
 * stops listening.
 */
export function onNativeEvent(listener) {
  const receive = (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (message === null || typeof message !== 'object' || typeof message.name !== 'string') return;
    const { name, ...data } = message;
    listener(name, data);
  };
  document.addEventListener(NATIVE_EVENT, receive);
  return () => document.removeEventListener(NATIVE_EVENT, receive);
}
