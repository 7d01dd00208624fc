// The account panel over the chat view, and the two operations that reset
// the session while the page runs: switching workspace and signing out.
import { invoke } from './bridge.js';
import { SERVICE_ORIGIN } from './config.js';
import { translate } from './i18n.js';
import {
  DEFAULT_WORKSPACE_NAME,
  STORAGE_KEYS,
  currentWorkspace,
  escapeHtml,
  openInBrowser,
  removeStored,
  session,
  workspaceDisplayName,
  writeStored,
} from './state.js';
import { forgetSessionToken } from './session-token.js';
import { connectWorker } from './worker.js';
import { renderSignIn, showSignInMessage } from './signin.js';
import { openCreateWorkspaceDialog } from './create-workspace.js';
import { openSettingsPage } from './settings-page.js';
import { avatarLetter, identityLine, nameLine } from './account-identity.js';
import { sendIfOpen } from './worker-send.js';
import { upArrowIcon } from './icons.js';

// Matches the panel's 0.18 s fade in the style sheet.
const CLOSE_DELAY_MS = 180;

let accountPanelEscapeHandler = null;

// The switch whose worker token is awaited. A later switch or a sign-out
// replaces or clears it, so an earlier switch that resumes afterwards sees
// it is stale and neither connects nor touches the screen.
let pendingSwitch = null;

function backdropElement() {
  return document.querySelector('.acct-backdrop');
}

export function isWorkspaceManager(workspace) {
  return Boolean(workspace) && (workspace.role === 'owner' || workspace.role === 'admin');
}

export function workspaceRoleLabel(workspace) {
  if (workspace.role === 'owner') return translate('roleOwner');
  if (workspace.role === 'admin') return translate('roleAdmin');
  if (workspace.department !== undefined && workspace.department !== null) {
    return String(workspace.department);
  }
  return translate('roleUnassigned');
}

function setupLabel(workspace) {
  const connected = session.desktopOnline || workspace?.agentStatus === 'connected';
  return translate(connected ? 'agentManage' : 'agentInstall');
}

/** Everything a render shows, derived from the session at that moment. */
export function accountPanelView() {
  const identity = identityLine(session.user, translate('userFallback'));
  const workspace = currentWorkspace();
  return {
    identity,
    avatar: avatarLetter(identity),
    name: nameLine(session.user, identity),
    email: session.user.email ?? '',
    manager: isWorkspaceManager(workspace),
    setupLabel: setupLabel(workspace),
    others: session.workspaces
      .filter((entry) => entry.id !== session.orgId)
      .map((entry) => ({
        id: String(entry.id),
        name: workspaceDisplayName(String(entry.name ?? '')),
        role: workspaceRoleLabel(entry),
      })),
    launcher: session.desktopOnline,
    launcherVersion: session.launcherVersion,
  };
}

function item(action, label) {
  return `<button class="acct-item" type="button" data-act="${action}">${escapeHtml(label)}</button>`;
}

function launcherItem(version) {
  const versionLine = version
    ? `<span class="acct-item-sub">${escapeHtml(translate('launcherVersion', { v: version }))}</span>`
    : '';
  return `<button class="acct-item acct-item-row" type="button" data-act="launcher"><span class="acct-item-col"><span>${escapeHtml(translate('launcherUpdate'))}</span>${versionLine}</span>${upArrowIcon}</button>`;
}

function panelMarkup(view) {
  const email = view.email !== '' ? `<div class="acct-email">${escapeHtml(view.email)}</div>` : '';
  const rows = view.others
    .map((row) => `<button class="acct-ws-row" type="button" data-switch="${escapeHtml(row.id)}"><span class="acct-ws-row-name">${escapeHtml(row.name)}</span><span class="acct-ws-row-meta">${escapeHtml(row.role)}</span></button>`)
    .join('');
  return `<div class="acct-panel" role="dialog" aria-label="${escapeHtml(translate('acctDialogLabel'))}">
  <div class="acct-scroll">
    <div class="acct-id">
      <span class="acct-av">${escapeHtml(view.avatar)}</span>
      <div class="acct-id-txt"><div class="acct-name">${escapeHtml(view.name)}</div>${email}</div>
    </div>
    <div class="acct-section">
      <div class="acct-label">${escapeHtml(translate('workspaceSection'))}</div>
      ${rows}
      ${view.manager ? item('billing', translate('billing')) : ''}
      ${item('create', translate('createWorkspace'))}
      ${view.manager ? item('setup', view.setupLabel) : ''}
      ${view.launcher ? launcherItem(view.launcherVersion) : ''}
      ${item('settings', translate('settings'))}
      ${item('logout', translate('logout'))}
    </div>
  </div>
</div>`;
}

/** Opens the panel; a panel still present (even while closing) stays the only one. */
export function openAccountPanel() {
  if (backdropElement()) return;
  const backdrop = document.createElement('div');
  backdrop.className = 'acct-backdrop';
  document.getElementById('app').append(backdrop);
  accountPanelEscapeHandler = (event) => {
    if (event.key === 'Escape') closeAccountPanel();
  };
  document.addEventListener('keydown', accountPanelEscapeHandler);
  renderAccountPanel();
  // Added a frame after insertion so that the fade and slide play.
  // A panel closed before that frame must not fade back in.
  requestAnimationFrame(() => {
    if (!backdrop.dataset.closing) backdrop.classList.add('show');
  });
}

/** Rebuilds the open panel from the current session. */
export function renderAccountPanel() {
  const backdrop = backdropElement();
  if (!backdrop) return;
  backdrop.innerHTML = panelMarkup(accountPanelView());
  backdrop.onclick = closeAccountPanel;
  backdrop.querySelector('.acct-panel').addEventListener('click', (event) => {
    event.stopPropagation();
    const row = event.target.closest('[data-switch]');
    if (row) {
      switchWorkspace(row.dataset.switch);
      return;
    }
    const action = event.target.closest('[data-act]');
    if (action) runAccountAction(action.dataset.act);
  });
}

/** Fades the panel out and removes it; harmless when it is closed. */
export function closeAccountPanel() {
  if (accountPanelEscapeHandler) {
    document.removeEventListener('keydown', accountPanelEscapeHandler);
    accountPanelEscapeHandler = null;
  }
  const backdrop = backdropElement();
  if (!backdrop || backdrop.dataset.closing) return;
  backdrop.dataset.closing = '1';
  backdrop.classList.remove('show');
  setTimeout(() => backdrop.remove(), CLOSE_DELAY_MS);
}

// Opens a web page of the current workspace, built by `pageUrl` from its id.
function openWorkspacePage(pageUrl) {
  const workspace = currentWorkspace();
  if (workspace) openInBrowser(pageUrl(workspace.id));
  closeAccountPanel();
}

const ACCOUNT_ACTIONS = {
  billing: () => openWorkspacePage(billingUrl),
  create: () => openCreateWorkspaceDialog(),
  setup: () => openWorkspacePage(handoffUrl),
  launcher: () => requestLauncherUpdate(),
  settings: () => openSettingsPage(),
  logout: () => signOut(),
};

/** Runs the panel item's action; unknown actions do nothing. */
export function runAccountAction(action) {
  if (Object.hasOwn(ACCOUNT_ACTIONS, action)) ACCOUNT_ACTIONS[action]();
}

/** Asks the desktop agent, through the worker, to update its launcher. */
export function requestLauncherUpdate() {
  sendIfOpen({ type: 'launcher_update' });
  closeAccountPanel();
}

export function billingUrl(id) {
  return `${SERVICE_ORIGIN}/ko/billing?org=${encodeURIComponent(id)}&t=${encodeURIComponent(session.jwt)}`;
}

export function handoffUrl(id) {
  return `${SERVICE_ORIGIN}/api/auth/handoff?t=${encodeURIComponent(session.jwt)}&ws=${encodeURIComponent(id)}&next=app&locale=ko`;
}

// Detaches the current connection before closing it, so that its closing
// cannot send the page to the sign-in screen.
function dropConnection() {
  const socket = session.socket;
  if (!socket) return;
  socket.onclose = null;
  socket.onerror = null;
  try {
    socket.close();
  } catch {
    // A connection that fails to close is gone all the same.
  }
  session.socket = null;
}

function forgetWorkspaceState() {
  session.currentConversationId = '';
  session.requestedConversationId = '';
  session.conversations = [];
  session.streams.clear();
  session.desktopOnline = false;
  session.launcherVersion = null;
}

/** Moves the page to another workspace over a fresh worker connection. */
export async function switchWorkspace(id) {
  closeAccountPanel();
  if (id === session.orgId || session.jwt === '') return;
  const entry = session.workspaces.find((workspace) => workspace.id === id);
  session.orgId = id;
  session.wsName = entry ? workspaceDisplayName(String(entry.name ?? '')) : DEFAULT_WORKSPACE_NAME;
  writeStored(STORAGE_KEYS.org, session.orgId);
  writeStored(STORAGE_KEYS.ws, session.wsName);
  forgetWorkspaceState();
  dropConnection();

  const ticket = {};
  pendingSwitch = ticket;
  let token;
  try {
    token = await invoke('get_worker_token', { jwt: session.jwt, orgId: session.orgId });
  } catch (error) {
    if (pendingSwitch !== ticket) return;
    pendingSwitch = null;
    renderSignIn();
    showSignInMessage(`${translate('errSwitchWs')} (${String(error)})`);
    return;
  }
  if (pendingSwitch !== ticket) return;
  pendingSwitch = null;
  connectWorker(token);
}

/**
 * Forgets the session on this machine; the service is not told. Returns
 * once the credential store has let go of the token (or has no store).
 */
export function signOut() {
  pendingSwitch = null;
  closeAccountPanel();
  dropConnection();
  const tokenForgotten = forgetSessionToken();
  for (const key of [STORAGE_KEYS.org, STORAGE_KEYS.ws, STORAGE_KEYS.name, STORAGE_KEYS.email]) {
    removeStored(key);
  }
  session.orgId = '';
  session.jwt = '';
  session.wsName = DEFAULT_WORKSPACE_NAME;
  session.user = { name: '', email: '' };
  session.workspaces = [];
  forgetWorkspaceState();
  renderSignIn();
  showSignInMessage('');
  return tokenForgotten;
}
