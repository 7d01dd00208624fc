// The dialog that names and creates a workspace. Set-up of departments,
// agents and invitations continues on the web, so only the name is asked.
import { escapeHtml } from '../text/escape-html.js';
import { translator } from '../text/i18n.js';
import { openModalLayer } from './shared/modal-layer.js';

function dialogMarkup(t) {
  const label = escapeHtml(t('wsCreateDialogLabel'));
  const placeholder = escapeHtml(t('wsCreateNamePlaceholder'));
  return `<div class="ws-create" role="dialog" aria-modal="true" tabindex="-1" aria-label="${label}" aria-describedby="ws-create-desc">
  <h2 class="ws-create-title">${label}</h2>
  <div id="ws-create-desc" class="ws-create-desc">${escapeHtml(t('wsCreateDesc'))}</div>
  <input id="ws-create-name" class="ws-create-input" type="text" placeholder="${placeholder}" aria-label="${placeholder}" aria-describedby="ws-create-err">
  <div id="ws-create-err" class="ws-create-err"></div>
  <button id="ws-create-submit" class="ws-create-btn" type="button">${escapeHtml(t('wsCreateSubmit'))}</button>
</div>`;
}

/** Keeps the dialog in `app` open exactly while the state's dialog is this one. */
export function mountCreateWorkspaceDialog(app, store, actions) {
  let backdrop = null;
  let endModal = null;

  function open(state) {
    backdrop = document.createElement('div');
    const opened = backdrop;
    opened.className = 'ws-create-backdrop';
    opened.innerHTML = dialogMarkup(translator(state.language));
    opened.addEventListener('click', () => actions.closeCreateWorkspace());
    opened.querySelector('.ws-create').addEventListener('click', (event) => event.stopPropagation());
    const field = opened.querySelector('#ws-create-name');
    const submit = () => actions.createWorkspace(field.value);
    opened.querySelector('#ws-create-submit').addEventListener('click', submit);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.isComposing) {
        event.preventDefault();
        submit();
      }
    });
    app.append(opened);
    // One Escape closes the dialog and the account panel beneath it; the
    // dialog goes first, so focus walks back through the panel's item to
    // the control that opened the panel.
    endModal = openModalLayer(app, opened, {
      onEscape: () => {
        actions.closeCreateWorkspace();
        actions.closeOverlay('account');
      },
    });
    requestAnimationFrame(() => {
      opened.classList.add('show');
      if (opened.isConnected) field.focus();
    });
  }

  function showProgress(state) {
    const t = translator(state.language);
    const button = backdrop.querySelector('#ws-create-submit');
    button.disabled = state.creationBusy;
    button.textContent = t(state.creationBusy ? 'creatingEllipsis' : 'wsCreateSubmit');
    const field = backdrop.querySelector('#ws-create-name');
    if (state.creationError === '') field.removeAttribute('aria-invalid');
    else field.setAttribute('aria-invalid', 'true');
    backdrop.querySelector('#ws-create-err').textContent = state.creationError;
  }

  store.subscribe((state, previous) => {
    const isOpen = state.dialog === 'create-workspace';
    if (isOpen && previous.dialog !== 'create-workspace') {
      open(state);
    } else if (!isOpen && backdrop) {
      endModal();
      backdrop.remove();
      backdrop = null;
    } else if (isOpen && (state.creationBusy !== previous.creationBusy || state.creationError !== previous.creationError)) {
      showProgress(state);
    }
  });
}
