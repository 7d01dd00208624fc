// Brings back the session stored by an earlier sign-in, or shows the
// sign-in screen when there is none to bring back.
import { invoke } from './bridge.js';
import { renderSignIn } from './signin.js';
import {
  DEFAULT_WORKSPACE_NAME,
  STORAGE_KEYS,
  applyAccountSettings,
  readStored,
  session,
  writeStored,
} from './state.js';
import { forgetSessionToken, loadSessionToken } from './session-token.js';
import { connectWorker } from './worker.js';

function adoptAccount(account) {
  session.user = { name: account.name || '', email: account.email || '' };
  session.wsName = account.wsName || DEFAULT_WORKSPACE_NAME;
  session.workspaces = Array.isArray(account.workspaces) ? account.workspaces : [];

  const workspaces = session.workspaces;
  if (workspaces.length > 0 && !workspaces.some((workspace) => workspace?.id === session.orgId)) {
    session.orgId = account.activeWorkspaceId || (workspaces[0]?.id ?? '');
    writeStored(STORAGE_KEYS.org, session.orgId);
  }

  writeStored(STORAGE_KEYS.email, session.user.email);
  writeStored(STORAGE_KEYS.name, session.user.name);
  writeStored(STORAGE_KEYS.ws, session.wsName);
  applyAccountSettings(account.settings);
}

// Without the account the session goes on from what the last sign-in stored.
function adoptStoredAccount() {
  session.user = {
    name: readStored(STORAGE_KEYS.name) || '',
    email: readStored(STORAGE_KEYS.email) || '',
  };
  session.wsName = readStored(STORAGE_KEYS.ws) || DEFAULT_WORKSPACE_NAME;
  session.workspaces = [];
}

export async function restoreSession() {
  const storedJwt = await loadSessionToken();
  const storedOrgId = readStored(STORAGE_KEYS.org);
  if (!storedJwt || !storedOrgId) {
    renderSignIn();
    return;
  }
  session.orgId = storedOrgId;
  session.jwt = storedJwt;

  let workerToken;
  try {
    workerToken = await invoke('get_worker_token', { jwt: storedJwt, orgId: storedOrgId });
  } catch {
    await forgetSessionToken();
    renderSignIn();
    return;
  }

  let account = null;
  try {
    account = await invoke('get_account', { jwt: storedJwt });
  } catch {
    account = null;
  }
  if (account !== null && typeof account === 'object' && !Array.isArray(account)) {
    adoptAccount(account);
  } else {
    adoptStoredAccount();
  }

  connectWorker(workerToken);
}
