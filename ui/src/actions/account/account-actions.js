// What the user does with the account: sign in, the restore at start,
// switching and creating workspaces, the workspace's web pages, signing
// out. Each action calls the native side and the worker connection and
// changes the page's state; none touches the DOM.
import { currentWorkspace } from '../../state/page-state.js';
import { createSessionRestore } from './session-restore.js';
import { createSignInActions } from './sign-in.js';
import { signOut } from './sign-out.js';
import { createWorkspaceCreation } from './workspace-creation.js';
import { billingUrl, handoffUrl, openInBrowser } from './workspace-pages.js';
import { createWorkspaceSwitch } from './workspace-switch.js';

/** `drafts` is the draft keeper (draft-keeper.js): a sign-out forgets the account's drafts. */
export function createAccountActions(store, worker, drafts) {
  const { switchWorkspace, forgetPendingSwitch } = createWorkspaceSwitch(store, worker);

  // Opens a web page of the current workspace, built by `pageUrl` from its id.
  function openWorkspacePage(pageUrl) {
    const workspace = currentWorkspace(store.state);
    if (workspace) openInBrowser(pageUrl(store.state.jwt, workspace.id));
    store.update({ overlay: null });
  }

  return {
    ...createSignInActions(store, worker),
    restoreSession: createSessionRestore(store, worker),
    switchWorkspace,
    signOut: () => {
      forgetPendingSwitch();
      drafts.forgetAccount(store.state.user.email);
      return signOut(store, worker);
    },
    createWorkspace: createWorkspaceCreation(store, switchWorkspace),
    openBilling: () => openWorkspacePage(billingUrl),
    openAgentSetup: () => openWorkspacePage(handoffUrl),
  };
}
