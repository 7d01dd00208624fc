// Signing in with Google through the system browser: the session, who is
// signed in, the workspace list and a first worker connection.
import { invoke } from '../../platform/bridge.js';
import { saveSessionToken } from '../../platform/session-token.js';
import { STORAGE_KEYS, writeStored } from '../../platform/web-storage.js';
import { DEFAULT_WORKSPACE_NAME } from '../../state/page-state.js';
import { translator } from '../../text/i18n.js';
import { adoptAgentSettings, rememberAccount } from './account-record.js';

/** Carries a failure whose text is ours rather than a command's. */
class SignInFailure {
  constructor(text) {
    this.text = text;
  }
}

function failureText(error) {
  return error instanceof SignInFailure ? error.text : String(error);
}

export function createSignInActions(store, worker) {
  const t = () => translator(store.state.language);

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
      rememberAccount(store.state);

      try {
        const account = await invoke('get_account', { jwt: result.jwt });
        store.update({ workspaces: Array.isArray(account?.workspaces) ? account.workspaces : [] });
        adoptAgentSettings(store, account);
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

  return { signInWithGoogle, showProviderSoon };
}
