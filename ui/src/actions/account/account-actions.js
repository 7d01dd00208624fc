// What the user does with the account: sign in, the restore at start,
// switching and creating workspaces, the workspace's web pages, signing
// out. Each action calls the native side and the worker connection and
// changes the page's state; none touches the DOM.
import { invoke } from '../../platform/bridge.js';
import { SERVICE_ORIGIN } from '../../platform/build-settings.js';
import { translator } from '../../text/i18n.js';
import {
  DEFAULT_WORKSPACE_NAME,
  NO_WORKSPACE_STATE,
  SIGNED_OUT,
  currentWorkspace,
  showScreen,
  workspaceDisplayName,
} from '../../state/page-state.js';
import { forgetSessionToken, loadSessionToken, saveSessionToken } from '../../platform/session-token.js';
import {
  STORAGE_KEYS,
  readStored,
  removeStored,
  storeAccountSettings,
  storedAgentSettings,
  writeStored,
} from '../../platform/web-storage.js';

/** Carries a failure whose text is ours rather than a command's. */
class SignInFailure {
  constructor(text) {
    this.text = text;
  }
}

function failureText(error) {
  return error instanceof SignInFailure ? error.text : String(error);
}

const isAccountRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function billingUrl(jwt, id) {
  return `${SERVICE_ORIGIN}/ko/billing?org=${encodeURIComponent(id)}&t=${encodeURIComponent(jwt)}`;
}

export function handoffUrl(jwt, id) {
  return `${SERVICE_ORIGIN}/api/auth/handoff?t=${encodeURIComponent(jwt)}&ws=${encodeURIComponent(id)}&next=app&locale=ko`;
}

/** Opens a link in the system browser; a failure is not the user's concern. */
export function openInBrowser(url) {
  invoke('open_external', { url }).catch(() => {});
}

export function createAccountActions(store, worker) {
  const t = () => translator(store.state.language);

  // The switch whose worker token is awaited. A later switch or a sign-out
  // replaces or clears it, so an earlier switch that resumes afterwards sees
  // it is stale and neither connects nor touches the screen.
  let pendingSwitch = null;

  // Keeps who is signed in for the next start, beside the workspace; the
  // token goes to the credential store, not here.
  function rememberAccount() {
    const { wsName, user } = store.state;
    writeStored(STORAGE_KEYS.ws, wsName);
    writeStored(STORAGE_KEYS.name, user.name);
    writeStored(STORAGE_KEYS.email, user.email);
  }

  // The service's agent settings, where the account carries them, are the
  // ones this page shows and keeps.
  function adoptAgentSettings(account) {
    storeAccountSettings(account?.settings);
    store.update({ agentSettings: storedAgentSettings() });
  }

  async function signInWithGoogle() {
    store.update({ signInBusy: true, signInMessage: '' });
    try {
      const result = (await invoke('google_login')) ?? {};
      if (!result.jwt) throw new SignInFailure(`Error: ${t()('errNoSessionToken')}`);
      if (!result.orgId) {
        store.update({ signInBusy: false, signInMessage: t()('errNoOrg') });
        return;
      }
      store.update({
        orgId: result.orgId,
        jwt: result.jwt,
        wsName: result.wsName || DEFAULT_WORKSPACE_NAME,
        user: { name: result.name || '', email: result.email || '' },
      });
      writeStored(STORAGE_KEYS.org, result.orgId);
      await saveSessionToken(result.jwt);
      rememberAccount();

      try {
        const account = await invoke('get_account', { jwt: result.jwt });
        store.update({ workspaces: Array.isArray(account?.workspaces) ? account.workspaces : [] });
        adoptAgentSettings(account);
      } catch {
        store.update({ workspaces: [] });
      }

      const workerToken = await invoke('get_worker_token', { jwt: result.jwt, orgId: result.orgId });
      worker.connect(workerToken);
    } catch (error) {
      store.update({ signInBusy: false, signInMessage: `${t()('errGoogleLogin')} (${failureText(error)})` });
    }
  }

  function showProviderSoon(provider) {
    store.update({ signInMessage: t()('oauthSoon', { p: provider }) });
  }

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
    rememberAccount();
    adoptAgentSettings(account);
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
  async function restoreSession() {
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
  }

  /** Moves the page to another workspace over a fresh worker connection. */
  async function switchWorkspace(id) {
    if (store.state.overlay === 'account') store.update({ overlay: null });
    const { orgId, jwt, workspaces } = store.state;
    if (id === orgId || jwt === '') return;
    const entry = workspaces.find((workspace) => workspace.id === id);
    store.update({
      orgId: id,
      wsName: entry ? workspaceDisplayName(String(entry.name ?? '')) : DEFAULT_WORKSPACE_NAME,
      ...NO_WORKSPACE_STATE,
    });
    writeStored(STORAGE_KEYS.org, id);
    writeStored(STORAGE_KEYS.ws, store.state.wsName);
    worker.drop();

    const ticket = {};
    pendingSwitch = ticket;
    let token;
    try {
      token = await invoke('get_worker_token', { jwt, orgId: id });
    } catch (error) {
      if (pendingSwitch !== ticket) return;
      pendingSwitch = null;
      store.update({ ...showScreen('signin'), signInBusy: false, signInMessage: `${t()('errSwitchWs')} (${String(error)})` });
      return;
    }
    if (pendingSwitch !== ticket) return;
    pendingSwitch = null;
    worker.connect(token);
  }

  /**
   * Forgets the session on this machine; the service is not told. Returns
   * once the credential store has let go of the token (or has no store).
   */
  function signOut() {
    pendingSwitch = null;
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

  /** Creates a workspace, opens its set-up on the web and switches to it. */
  async function createWorkspace(typedName) {
    const name = typedName.trim();
    if (name === '' || store.state.creationBusy) return;
    store.update({ creationBusy: true, creationError: '' });

    // The account this creation belongs to; a sign-out while it runs must
    // not let its results reach the next session.
    const { jwt } = store.state;
    let id;
    try {
      id = await invoke('create_workspace', { jwt, name });
    } catch (error) {
      const message = error?.message;
      store.update({
        creationBusy: false,
        creationError: message !== undefined && message !== null ? String(message) : t()('errCreateWs'),
      });
      return;
    }
    if (store.state.jwt !== jwt) return;
    try {
      const account = await invoke('get_account', { jwt });
      if (store.state.jwt !== jwt) return;
      if (Array.isArray(account?.workspaces)) store.update({ workspaces: account.workspaces });
    } catch {
      // The old list serves; the switch then names the workspace "nomari".
    }
    if (store.state.jwt !== jwt) return;
    // The dialog goes before the panel beneath it, as layers close, top first.
    store.update({ dialog: null, creationBusy: false });
    store.update({ overlay: null });
    openInBrowser(handoffUrl(jwt, id));
    switchWorkspace(id);
  }

  // Opens a web page of the current workspace, built by `pageUrl` from its id.
  function openWorkspacePage(pageUrl) {
    const workspace = currentWorkspace(store.state);
    if (workspace) openInBrowser(pageUrl(store.state.jwt, workspace.id));
    store.update({ overlay: null });
  }

  return {
    signInWithGoogle,
    showProviderSoon,
    restoreSession,
    switchWorkspace,
    signOut,
    createWorkspace,
    openBilling: () => openWorkspacePage(billingUrl),
    openAgentSetup: () => openWorkspacePage(handoffUrl),
  };
}
