// Creating a workspace: its set-up opens on the web and the page switches
// to it.
import { invoke } from '../../platform/bridge.js';
import { translator } from '../../text/i18n.js';
import { handoffUrl, openInBrowser } from './workspace-pages.js';

export function createWorkspaceCreation(store, switchWorkspace) {
  return async function createWorkspace(typedName) {
    const name = typedName.trim();
    if (name === '' || store.state.creationBusy) return;
    store.update({ creationBusy: true, creationError: '' });

    // The account this creation belongs to; a sign-out while it runs must
    // not let its results reach the next session.
    const { jwt } = store.state;
    let id;
    try {
      id = await invoke('create_workspace', { jwt, name });
    } catch {
      // The command's own failure text is not shown: the dialog says in
      // the page's language that the workspace was not created.
      store.update({ creationBusy: false, creationError: translator(store.state.language)('errCreateWs') });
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
  };
}
