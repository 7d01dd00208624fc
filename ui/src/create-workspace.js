// The dialog that names and creates a workspace. Set-up of departments,
// agents and invitations continues on the web, so only the name is asked.
import { invoke } from './bridge.js';
import { translate } from './i18n.js';
import { escapeHtml, openInBrowser, session } from './state.js';
import { closeAccountPanel, handoffUrl, switchWorkspace } from './account-panel.js';

function backdropElement() {
  return document.querySelector('.ws-create-backdrop');
}

function dialogMarkup() {
  const label = escapeHtml(translate('wsCreateDialogLabel'));
  return `<div class="ws-create" role="dialog" aria-label="${label}">
  <div class="ws-create-title">${label}</div>
  <div class="ws-create-desc">${escapeHtml(translate('wsCreateDesc'))}</div>
  <input id="ws-create-name" class="ws-create-input" type="text" placeholder="${escapeHtml(translate('wsCreateNamePlaceholder'))}">
  <div id="ws-create-err" class="ws-create-err"></div>
  <button id="ws-create-submit" class="ws-create-btn" type="button">${escapeHtml(translate('wsCreateSubmit'))}</button>
</div>`;
}

function closeDialog() {
  backdropElement()?.remove();
}

export function openCreateWorkspaceDialog() {
  if (backdropElement()) return;
  const backdrop = document.createElement('div');
  backdrop.className = 'ws-create-backdrop';
  backdrop.innerHTML = dialogMarkup();
  backdrop.addEventListener('click', closeDialog);
  backdrop.querySelector('.ws-create').addEventListener('click', (event) => event.stopPropagation());
  backdrop.querySelector('#ws-create-submit').addEventListener('click', () => {
    submitNewWorkspace();
  });
  const field = backdrop.querySelector('#ws-create-name');
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      submitNewWorkspace();
    }
  });
  // Stays installed until an Escape arrives, even when the dialog was
  // closed some other way; that Escape then finds nothing to close.
  const escapeHandler = (event) => {
    if (event.key !== 'Escape') return;
    closeDialog();
    document.removeEventListener('keydown', escapeHandler);
  };
  document.addEventListener('keydown', escapeHandler);
  document.getElementById('app').append(backdrop);
  requestAnimationFrame(() => {
    backdrop.classList.add('show');
    field.focus();
  });
}

/** Creates the workspace through the native side; resolves with its id. */
export function callCreateWorkspace(name) {
  return invoke('create_workspace', { jwt: session.jwt, name });
}

export async function submitNewWorkspace() {
  const backdrop = backdropElement();
  if (!backdrop) return;
  const field = backdrop.querySelector('#ws-create-name');
  const button = backdrop.querySelector('#ws-create-submit');
  const errorLine = backdrop.querySelector('#ws-create-err');
  const name = field.value.trim();
  if (name === '' || button.disabled) return;
  button.disabled = true;
  button.textContent = translate('creatingEllipsis');
  errorLine.textContent = '';

  // The account this creation belongs to; a sign-out while it runs must
  // not let its results reach the next session.
  const jwt = session.jwt;
  let id;
  try {
    id = await callCreateWorkspace(name);
  } catch (error) {
    button.disabled = false;
    button.textContent = translate('wsCreateSubmit');
    const message = error?.message;
    errorLine.textContent = message !== undefined && message !== null ? String(message) : translate('errCreateWs');
    return;
  }
  if (session.jwt !== jwt) return;
  try {
    const account = await invoke('get_account', { jwt });
    if (session.jwt !== jwt) return;
    if (Array.isArray(account?.workspaces)) session.workspaces = account.workspaces;
  } catch {
    // The old list serves; the switch then names the workspace "nomari".
  }
  if (session.jwt !== jwt) return;
  backdrop.remove();
  closeAccountPanel();
  openInBrowser(handoffUrl(id));
  switchWorkspace(id);
}
