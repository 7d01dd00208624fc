// The keyboard shortcuts overlay (Ctrl+?): every shortcut with its keys,
// as a modal dialog; Escape or its close button closes it and the focus
// goes back to where it was.
import { escapeHtml } from '../text/escape-html.js';
import { translatedElement, translator } from '../text/i18n.js';
import { SHORTCUTS } from '../state/shortcut-table.js';
import { openModalLayer } from './shared/modal-layer.js';

function keysMarkup(t, keys) {
  return keys
    .map((combination) => combination.map((key) => `<kbd>${escapeHtml(key)}</kbd>`).join('<span aria-hidden="true">+</span>'))
    .join(` <span class="shortcuts-or">${escapeHtml(t('shortcutOr'))}</span> `);
}

function overlayMarkup(t) {
  const rows = SHORTCUTS.map(
    (shortcut) => `<div class="shortcuts-row" data-shortcut="${shortcut.id}">
      <dt data-i18n="${shortcut.textKey}">${escapeHtml(t(shortcut.textKey))}</dt>
      <dd>${keysMarkup(t, shortcut.keys)}</dd>
    </div>`,
  ).join('');
  return `<div class="shortcuts-card" role="dialog" aria-modal="true" aria-labelledby="shortcuts-title">
    <div class="shortcuts-head">
      ${translatedElement(t, 'h2', 'shortcutsTitle', 'shortcuts-title', 'shortcuts-title')}
      <button id="shortcuts-close" class="shortcuts-close" type="button" data-i18n="shortcutsClose">${escapeHtml(t('shortcutsClose'))}</button>
    </div>
    <dl class="shortcuts-list">${rows}</dl>
  </div>`;
}

/** Keeps the overlay in `app` open exactly while the state's overlay is 'shortcuts'. */
export function mountShortcutsOverlay(app, store, actions) {
  let backdrop = null;
  let endModal = null;

  function open(state) {
    backdrop = document.createElement('div');
    backdrop.className = 'shortcuts-backdrop';
    backdrop.innerHTML = overlayMarkup(translator(state.language));
    backdrop.addEventListener('click', (event) => {
      if (event.target === backdrop) actions.closeShortcuts();
    });
    backdrop.querySelector('#shortcuts-close').addEventListener('click', () => actions.closeShortcuts());
    app.append(backdrop);
    endModal = openModalLayer(app, backdrop, { onEscape: () => actions.closeShortcuts() });
    backdrop.querySelector('#shortcuts-close').focus();
  }

  function remove() {
    endModal();
    backdrop.remove();
    backdrop = null;
  }

  store.subscribe((state) => {
    const isOpen = state.overlay === 'shortcuts';
    if (isOpen && !backdrop) open(state);
    else if (!isOpen && backdrop) remove();
  });
}
