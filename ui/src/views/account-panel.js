// The account panel over the chat view: who is signed in, the other
// workspaces to switch to, and the workspace's and the program's actions.
import { escapeHtml } from '../text/escape-html.js';
import { translator } from '../text/i18n.js';
import { currentWorkspace, workspaceDisplayName } from '../state/page-state.js';
import { avatarLetter, identityLine, nameLine } from './shared/account-identity.js';
import { upArrowIcon } from './shared/icons.js';
import { openModalLayer, redrawKeepingFocus, tabStops } from './shared/modal-layer.js';

// Matches the panel's 0.18 s fade in the style sheet.
const CLOSE_DELAY_MS = 180;

export function isWorkspaceManager(workspace) {
  return Boolean(workspace) && (workspace.role === 'owner' || workspace.role === 'admin');
}

export function workspaceRoleLabel(workspace, t) {
  if (workspace.role === 'owner') return t('roleOwner');
  if (workspace.role === 'admin') return t('roleAdmin');
  if (workspace.department !== undefined && workspace.department !== null) {
    return String(workspace.department);
  }
  return t('roleUnassigned');
}

function setupLabel(state, workspace, t) {
  const connected = state.desktopOnline || workspace?.agentStatus === 'connected';
  return t(connected ? 'agentManage' : 'agentInstall');
}

/** Everything the panel shows, derived from the state. */
export function accountPanelView(state) {
  const t = translator(state.language);
  const identity = identityLine(state.user, t('userFallback'));
  const workspace = currentWorkspace(state);
  return {
    identity,
    avatar: avatarLetter(identity),
    name: nameLine(state.user, identity),
    email: state.user.email ?? '',
    manager: isWorkspaceManager(workspace),
    setupLabel: setupLabel(state, workspace, t),
    others: state.workspaces
      .filter((entry) => entry.id !== state.orgId)
      .map((entry) => ({
        id: String(entry.id),
        name: workspaceDisplayName(String(entry.name ?? '')),
        role: workspaceRoleLabel(entry, t),
      })),
    launcher: state.desktopOnline,
    launcherVersion: state.launcherVersion,
  };
}

function item(action, label) {
  return `<button class="acct-item" type="button" data-act="${action}">${escapeHtml(label)}</button>`;
}

function launcherItem(version, t) {
  const versionLine = version
    ? `<span class="acct-item-sub">${escapeHtml(t('launcherVersion', { v: version }))}</span>`
    : '';
  return `<button class="acct-item acct-item-row" type="button" data-act="launcher"><span class="acct-item-col"><span>${escapeHtml(t('launcherUpdate'))}</span>${versionLine}</span>${upArrowIcon}</button>`;
}

function panelMarkup(view, t) {
  const email = view.email !== '' ? `<div class="acct-email">${escapeHtml(view.email)}</div>` : '';
  const rows = view.others
    .map((row) => `<button class="acct-ws-row" type="button" data-switch="${escapeHtml(row.id)}"><span class="acct-ws-row-name">${escapeHtml(row.name)}</span><span class="acct-ws-row-meta">${escapeHtml(row.role)}</span></button>`)
    .join('');
  // The panel itself takes focus (tabindex -1) when a click lands on its
  // text, so that keys stay with it.
  return `<div class="acct-panel" role="dialog" aria-modal="true" tabindex="-1" aria-label="${escapeHtml(t('acctDialogLabel'))}">
  <div class="acct-scroll">
    <div class="acct-id">
      <span class="acct-av">${escapeHtml(view.avatar)}</span>
      <div class="acct-id-txt"><div class="acct-name">${escapeHtml(view.name)}</div>${email}</div>
    </div>
    <div class="acct-section">
      <div class="acct-label">${escapeHtml(t('workspaceSection'))}</div>
      ${rows}
      ${view.manager ? item('billing', t('billing')) : ''}
      ${item('create', t('createWorkspace'))}
      ${view.manager ? item('setup', view.setupLabel) : ''}
      ${view.launcher ? launcherItem(view.launcherVersion, t) : ''}
      ${item('settings', t('settings'))}
      ${item('logout', t('logout'))}
    </div>
  </div>
</div>`;
}

// The parts of the state the open panel shows.
const SHOWN = ['language', 'user', 'workspaces', 'orgId', 'desktopOnline', 'launcherVersion'];

/** Keeps the panel in `app` open exactly while the state's overlay is the account panel. */
export function mountAccountPanel(app, store, actions) {
  const itemActions = {
    billing: actions.openBilling,
    create: actions.openCreateWorkspace,
    setup: actions.openAgentSetup,
    launcher: actions.requestLauncherUpdate,
    settings: actions.openSettings,
    logout: actions.signOut,
  };
  let backdrop = null;
  let endModal = null;
  const close = () => actions.closeOverlay('account');

  function onPanelClick(event) {
    event.stopPropagation();
    const row = event.target.closest('[data-switch]');
    if (row) {
      actions.switchWorkspace(row.dataset.switch);
      return;
    }
    const action = event.target.closest('[data-act]')?.dataset.act;
    if (action && Object.hasOwn(itemActions, action)) itemActions[action]();
  }

  function draw(state) {
    redrawKeepingFocus(backdrop, () => {
      backdrop.innerHTML = panelMarkup(accountPanelView(state), translator(state.language));
      backdrop.querySelector('.acct-panel').addEventListener('click', onPanelClick);
    });
  }

  function open(state) {
    // A panel still fading out gives way at once to the new one.
    backdrop?.remove();
    const opening = document.createElement('div');
    backdrop = opening;
    opening.className = 'acct-backdrop';
    opening.addEventListener('click', close);
    app.append(opening);
    draw(state);
    endModal = openModalLayer(app, opening, { onEscape: close });
    tabStops(opening)[0]?.focus();
    // Added a frame after insertion so that the fade and slide play.
    // A panel closed before that frame must not fade back in.
    requestAnimationFrame(() => {
      if (!opening.dataset.closing) opening.classList.add('show');
    });
  }

  function fadeOut() {
    endModal();
    const closing = backdrop;
    closing.dataset.closing = '1';
    closing.classList.remove('show');
    setTimeout(() => {
      closing.remove();
      if (backdrop === closing) backdrop = null;
    }, CLOSE_DELAY_MS);
  }

  store.subscribe((state, previous) => {
    const isOpen = state.overlay === 'account';
    const wasOpen = previous.overlay === 'account';
    if (isOpen && !wasOpen) open(state);
    else if (!isOpen && wasOpen) fadeOut();
    else if (isOpen && SHOWN.some((key) => state[key] !== previous[key])) draw(state);
  });
}
