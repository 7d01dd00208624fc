// Moving the page to another workspace over a fresh worker connection.
import { invoke } from '../../platform/bridge.js';
import { STORAGE_KEYS, writeStored } from '../../platform/web-storage.js';
import { DEFAULT_WORKSPACE_NAME, NO_WORKSPACE_STATE, showScreen, workspaceDisplayName } from '../../state/page-state.js';
import { translator } from '../../text/i18n.js';

/** `switchWorkspace(id)`, and `forgetPendingSwitch` for a sign-out. */
export function createWorkspaceSwitch(store, worker) {
  // The switch whose worker token is awaited. A later switch or a sign-out
  // replaces or clears it, so an earlier switch that resumes afterwards sees
  // it is stale and neither connects nor touches the screen.
  let pendingSwitch = null;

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
      const t = translator(store.state.language);
      store.update({ ...showScreen('signin'), signInBusy: false, signInMessage: `${t('errSwitchWs')} (${String(error)})` });
      return;
    }
    if (pendingSwitch !== ticket) return;
    pendingSwitch = null;
    worker.connect(token);
  }

  return {
    switchWorkspace,
    forgetPendingSwitch: () => {
      pendingSwitch = null;
    },
  };
}
