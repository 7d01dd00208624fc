// Who is signed in, kept for the next start, and the service's copy of the
// agent settings taken over. Shared by the sign-in and the restore.
import { STORAGE_KEYS, storeAccountSettings, storedAgentSettings, writeStored } from '../../platform/web-storage.js';

export const isAccountRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/** Keeps who is signed in beside the workspace; the token goes to the credential store, not here. */
export function rememberAccount(state) {
  writeStored(STORAGE_KEYS.ws, state.wsName);
  writeStored(STORAGE_KEYS.name, state.user.name);
  writeStored(STORAGE_KEYS.email, state.user.email);
}

/** The service's agent settings, where the account carries them, are the ones this page shows and keeps. */
export function adoptAgentSettings(store, account) {
  storeAccountSettings(account?.settings);
  store.update({ agentSettings: storedAgentSettings() });
}
