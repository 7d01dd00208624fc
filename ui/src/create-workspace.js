// The dialog that names and creates a workspace. Set-up of departments,
// agents and invitations continues on the web, so only the name is asked.
import { escapeHtml } from './html.js';
import { translator } from './i18n.js';

function dialogMarkup(t) {
  const label = escapeHtml(t('wsCreateDialogLabel'));
  return `<div class="ws-create" role="dialog" aria-label="${label}">
  <div class="ws-create-title">${label}</div>
  <div class="ws-create-desc">${escapeHtml(t('wsCreateDesc'))}</div>
  <input id="ws-create-name" class="ws-create-input" type="text" placeholder="${escapeHtml(t('wsCreateNamePlaceholder'))}">
  <div id="ws-create-err" class="ws-create-err"></div>
  <button id="ws-create-submit" class="ws-create-btn" type="button">${escapeHtml(t('wsCreateSubmit'))}</button>
</div>`;
}

/** Keeps the dialog in `app` open exactly while the state's dialog is this one. */
export function mountCreateWorkspaceDialog(app, store, actions) {
  let backdrop = null;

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
    // Stays installed until an Escape arrives, even when the dialog was
    // closed some other way; that Escape then finds nothing to close.
    const escapeHandler = (event) => {
      if (event.key !== 'Escape') return;
      actions.closeCreateWorkspace();
      document.removeEventListener('keydown', escapeHandler);
    };
    document.addEventListener('keydown', escapeHandler);
    app.append(opened);
    requestAnimationFrame(() => {
      opened.classList.add('show');
      field.focus();
    });
  }

  function showProgress(state) {
    const t = translator(state.language);
    const button = backdrop.querySelector('#ws-create-submit');
    button.disabled = state.creationBusy;
    button.textContent = t(state.creationBusy ? 'creatingEllipsis' : 'wsCreateSubmit');
    backdrop.querySelector('#ws-create-err').textContent = state.creationError;
  }

  store.subscribe((state, previous) => {
    const isOpen = state.dialog === 'create-workspace';
    if (isOpen && previous.dialog !== 'create-workspace') {
      open(state);
    } else if (!isOpen && backdrop) {
      backdrop.remove();
      backdrop = null;
    } else if (isOpen && (state.creationBusy !== previous.creationBusy || state.creationError !== previous.creationError)) {
      showProgress(state);
    }
  });
}
