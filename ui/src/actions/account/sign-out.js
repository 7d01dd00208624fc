// Signing out forgets the session on this machine; the service is not told.
import { forgetSessionToken } from '../../platform/session-token.js';
import { STORAGE_KEYS, removeStored } from '../../platform/web-storage.js';
import { NO_WORKSPACE_STATE, SIGNED_OUT, showScreen } from '../../state/page-state.js';

/**
 * Leaves the connection, the stored account and the session token behind
 * and shows the sign-in screen. Returns once the credential store has let
 * go of the token (or has no store).
 */
export function signOut(store, worker) {
  worker.drop();
  const tokenForgotten = forgetSessionToken();
  for (const key of [STORAGE_KEYS.org, STORAGE_KEYS.ws, STORAGE_KEYS.name, STORAGE_KEYS.email]) {
    removeStored(key);
  }
  store.update({
    ...SIGNED_OUT,
    ...NO_WORKSPACE_STATE,
    ...showScreen('signin'),
    signInBusy: false,
    signInMessage: '',
  });
  return tokenForgotten;
}
