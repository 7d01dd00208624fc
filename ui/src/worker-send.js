// Sending on the worker connection from the views. A message sent while
// the connection is not open is dropped on purpose: nothing is queued, so
// a reconnect can never replay stale actions.
import { session } from './state.js';

/** True while the current worker connection is open. */
export function workerIsOpen() {
  const socket = session.socket;
  return Boolean(socket) && socket.readyState === 1;
}

/** Sends one message when the connection is open; says whether it went. */
export function sendIfOpen(message) {
  if (!workerIsOpen()) return false;
  session.socket.send(JSON.stringify(message));
  return true;
}
