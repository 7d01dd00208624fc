// The session token lives in the operating system's credential store, not
// in web storage, whose files anything running as the user can read. The
// native side keeps it under the same key, `nm_jwt`, and the same value.
//
// Without a usable store (none running, locked, refused) every command
// rejects; the page then keeps the token only in its state for this run
// and shows nothing: the user signs in again at the next start.
import { invoke } from './bridge.js';
import { STORAGE_KEYS, readStored, removeStored } from './web-storage.js';

// Store operations run one after another, in the order the page asks for
// them, so that a removal at sign-out can never land after the next
// sign-in's write. With nothing running, an operation starts at once, so
// its command goes out before whatever the caller does next.
let running = null;

function inOrder(operation) {
  const result = running ? running.then(operation) : operation();
  const done = result.catch(() => {}).then(() => {
    if (running === done) running = null;
  });
  running = done;
  return result;
}

/**
 * The stored token, or null. A token an earlier version left in web storage
 * is moved into the store first, and leaves web storage only once the store
 * holds it; with no store it still serves this run.
 */
export function loadSessionToken() {
  return inOrder(async () => {
    const legacyToken = readStored(STORAGE_KEYS.jwt);
    if (legacyToken) {
      try {
        await invoke('session_token_set', { token: legacyToken });
        removeStored(STORAGE_KEYS.jwt);
      } catch {
        // Kept where it was; the next start tries again.
      }
      return legacyToken;
    }
    try {
      const token = await invoke('session_token_get');
      return typeof token === 'string' && token !== '' ? token : null;
    } catch {
      return null;
    }
  });
}

/**
 * Resolves once the store holds the token, or has refused it. A copy an
 * earlier version left in web storage is an older session: it goes either way.
 */
export function saveSessionToken(token) {
  return inOrder(async () => {
    await invoke('session_token_set', { token }).catch(() => {});
    dropWebStorageCopy();
  });
}

/** Forgets the stored token, a copy left in web storage included. */
export function forgetSessionToken() {
  return inOrder(async () => {
    dropWebStorageCopy();
    await invoke('session_token_delete').catch(() => {});
  });
}

function dropWebStorageCopy() {
  if (readStored(STORAGE_KEYS.jwt) !== null) removeStored(STORAGE_KEYS.jwt);
}
