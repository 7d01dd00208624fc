// The restore at start: the stored session brought back over a first
// worker connection, or the sign-in screen when there is none to bring back.
import { invoke } from '../../platform/bridge.js';
import { forgetSessionToken, loadSessionToken } from '../../platform/session-token.js';
import { STORAGE_KEYS, readStored, writeStored } from '../../platform/web-storage.js';
import { DEFAULT_WORKSPACE_NAME, showScreen } from '../../state/page-state.js';
import { adoptAgentSettings, isAccountRecord, rememberAccount } from './account-record.js';

export function createSessionRestore(store, worker) {
  // The account the service reports; a stored workspace it no longer lists
  // gives way to its active one.
  function adoptAccount(account) {
    const workspaces = Array.isArray(account.workspaces) ? account.workspaces : [];
    let { orgId } = store.state;
    if (workspaces.length > 0 && !workspaces.some((workspace) => workspace?.id === orgId)) {
      orgId = account.activeWorkspaceId || (workspaces[0]?.id ?? '');
      writeStored(STORAGE_KEYS.org, orgId);
    }
    store.update({
      orgId,
      user: { name: account.name || '', email: account.email || '' },
      wsName: account.wsName || DEFAULT_WORKSPACE_NAME,
      workspaces,
    });
    rememberAccount(store.state);
    adoptAgentSettings(store, account);
  }

  // Without the account the session goes on from what the last sign-in stored.
  function adoptStoredAccount() {
    store.update({
      user: { name: readStored(STORAGE_KEYS.name) || '', email: readStored(STORAGE_KEYS.email) || '' },
      wsName: readStored(STORAGE_KEYS.ws) || DEFAULT_WORKSPACE_NAME,
      workspaces: [],
    });
  }

  /** Brings back the stored session, or shows the sign-in screen when there is none to bring back. */
  return async function restoreSession() {
    const storedJwt = await loadSessionToken();
    const storedOrgId = readStored(STORAGE_KEYS.org);
    if (!storedJwt || !storedOrgId) {
      store.update(showScreen('signin'));
      return;
    }
    store.update({ orgId: storedOrgId, jwt: storedJwt });

    let workerToken;
    try {
      workerToken = await invoke('get_worker_token', { jwt: storedJwt, orgId: storedOrgId });
    } catch {
      await forgetSessionToken();
      store.update(showScreen('signin'));
      return;
    }

    const account = await invoke('get_account', { jwt: storedJwt }).catch(() => null);
    if (isAccountRecord(account)) adoptAccount(account);
    else adoptStoredAccount();

    worker.connect(workerToken);
  };
}
