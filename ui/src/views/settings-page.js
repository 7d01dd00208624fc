// The settings page: two workspace switches kept by the service, and the
// language, font size, style and desktop notices kept by this program alone.
import { escapeHtml } from '../text/escape-html.js';
import { translatedElement, translator } from '../text/i18n.js';
import { FONT_SCALES, fontScaleOf } from '../state/page-state.js';
import { backIcon, checkIcon } from './shared/icons.js';
import { openModalLayer } from './shared/modal-layer.js';

// Each language is offered under its own name, whatever the page's language.
const LANGUAGE_NAMES = [
  ['ko', '한국어'],
  ['en', 'English'],
  ['ja', '日本語'],
  ['vi', 'Tiếng Việt'],
  ['th', 'ภาษาไทย'],
  ['id', 'Bahasa Indonesia'],
];

// The same steps the text-size shortcuts go through.
const FONT_SIZES = FONT_SCALES.map((size, index) => [size, ['sizeSmall', 'sizeMedium', 'sizeLarge'][index]]);

const COLOR_SCHEMES = [
  ['system', 'colorSchemeSystem'],
  ['light', 'colorSchemeLight'],
  ['dark', 'colorSchemeDark'],
];

const SELECTED_WEIGHT = '800';

/** A size is the current one when it is within 0.01 of the scale. */
export function isCurrentSize(size, scale) {
  return Math.abs(size - scale) < 0.01;
}

// The switch is named by the row's title alone and described by its
// description, rather than read as one long name.
function toggleRow(t, id, titleKey, descKey, checked, disabled = false) {
  return `<label class="settings-toggle-row">
      <span class="settings-toggle-txt">${translatedElement(t, 'span', titleKey, 'settings-row-title', `${id}-title`)}${translatedElement(t, 'span', descKey, 'settings-row-sub', `${id}-desc`)}</span>
      <input id="${id}" type="checkbox" role="switch" class="settings-switch" aria-labelledby="${id}-title" aria-describedby="${id}-desc"${checked ? ' checked' : ''}${disabled ? ' disabled' : ''}>
    </label>`;
}

function languageRows(language) {
  return LANGUAGE_NAMES.map(([code, name], index) => {
    const selected = code === language;
    const weight = selected ? ` style="font-weight: ${SELECTED_WEIGHT}"` : '';
    return `<button type="button" class="settings-lang${index > 0 ? ' divided' : ''}" data-lang="${code}" aria-pressed="${selected}"><span lang="${code}"${weight}>${escapeHtml(name)}</span>${selected ? checkIcon : ''}</button>`;
  }).join('');
}

function sizeButtons(t, scale) {
  return FONT_SIZES.map(([size, key]) => {
    const on = isCurrentSize(size, scale) ? ' on' : '';
    return `<button type="button" class="settings-seg-item${on}" data-font="${size}" data-i18n="${key}" aria-pressed="${on !== ''}">${escapeHtml(t(key))}</button>`;
  }).join('');
}

function colorSchemeButtons(t, setting) {
  return COLOR_SCHEMES.map(([scheme, key]) => {
    const on = scheme === setting;
    return `<button type="button" class="settings-seg-item${on ? ' on' : ''}" data-scheme="${scheme}" aria-pressed="${on}" data-i18n="${key}">${escapeHtml(t(key))}</button>`;
  }).join('');
}

function pageMarkup(state) {
  const t = translator(state.language);
  const { autonomous, autoApprove } = state.agentSettings;
  return `<div class="settings-head">
    <button id="settings-back" class="settings-back" type="button" data-i18n-title="settingsBackTitle" title="${escapeHtml(t('settingsBackTitle'))}">${backIcon}</button>
    ${translatedElement(t, 'h2', 'settings', 'settings-title', 'settings-title')}
  </div>
  <div class="settings-body">
    ${translatedElement(t, 'div', 'autonomousSection', 'settings-section')}
    ${toggleRow(t, 'set-autonomous', 'autonomousTitle', 'autonomousDescChat', autonomous)}
    ${translatedElement(t, 'div', 'language', 'settings-section', 'settings-language')}
    <div class="settings-card" role="group" aria-labelledby="settings-language">${languageRows(state.language)}</div>
    ${translatedElement(t, 'div', 'fontSize', 'settings-section', 'settings-font-size')}
    <div class="settings-seg" role="group" aria-labelledby="settings-font-size">${sizeButtons(t, fontScaleOf(state.fontScale))}</div>
    ${translatedElement(t, 'div', 'colorScheme', 'settings-section', 'settings-color-scheme')}
    <div class="settings-seg settings-scheme" role="group" aria-labelledby="settings-color-scheme">${colorSchemeButtons(t, state.colorSchemeSetting)}</div>
    ${translatedElement(t, 'div', 'approvalTitle', 'settings-section')}
    ${toggleRow(t, 'set-autoapprove', 'autoApprove', 'autoApproveDescChat', autoApprove)}
    ${translatedElement(t, 'div', 'notificationsSection', 'settings-section')}
    ${toggleRow(t, 'set-notify-replies', 'notifyReplies', 'notifyRepliesDesc', state.notifyReplies)}
    ${translatedElement(t, 'div', 'desktopSection', 'settings-section')}
    ${toggleRow(t, 'set-spell-check', 'spellCheck', 'spellCheckDesc', state.spellCheck)}
    ${toggleRow(t, 'set-start-at-login', 'startAtLogin', 'startAtLoginDesc', state.startAtLogin === true, state.startAtLogin === null)}
  </div>`;
}

/** Moves the bold weight and the check mark to the current language's row. */
function markSelectedLanguage(page, language) {
  for (const row of page.querySelectorAll('.settings-lang')) {
    const selected = row.dataset.lang === language;
    const name = row.querySelector('span');
    name.style.fontWeight = selected ? SELECTED_WEIGHT : '';
    row.setAttribute('aria-pressed', String(selected));
    const check = row.querySelector('.check-icon');
    if (selected && !check) row.insertAdjacentHTML('beforeend', checkIcon);
    if (!selected && check) check.remove();
  }
}

function markSelectedSize(page, scale) {
  for (const button of page.querySelectorAll('.settings-seg-item[data-font]')) {
    const current = isCurrentSize(parseFloat(button.dataset.font), scale);
    button.classList.toggle('on', current);
    button.setAttribute('aria-pressed', String(current));
  }
}

function markSelectedColorScheme(page, setting) {
  for (const button of page.querySelectorAll('.settings-seg-item[data-scheme]')) {
    const on = button.dataset.scheme === setting;
    button.classList.toggle('on', on);
    button.setAttribute('aria-pressed', String(on));
  }
}

/** Keeps the settings page in `app` open exactly while the state's overlay is this page. */
export function mountSettingsPage(app, store, actions) {
  let page = null;
  let endModal = null;
  const close = () => actions.closeOverlay('settings');

  function open(state) {
    page = document.createElement('div');
    page.className = 'settings-page';
    page.setAttribute('role', 'dialog');
    page.setAttribute('aria-modal', 'true');
    page.setAttribute('aria-labelledby', 'settings-title');
    page.innerHTML = pageMarkup(state);
    app.append(page);
    endModal = openModalLayer(app, page, { onEscape: close });
    page.querySelector('#settings-back').focus();
    page.querySelector('#settings-back').addEventListener('click', close);
    for (const [id, name] of [['set-autonomous', 'autonomous'], ['set-autoapprove', 'autoApprove']]) {
      page.querySelector(`#${id}`).addEventListener('change', (event) => {
        actions.setAgentSetting(name, event.target.checked);
      });
    }
    page.querySelector('#set-notify-replies').addEventListener('change', (event) => {
      actions.setNotifyReplies(event.target.checked);
    });
    page.querySelector('#set-spell-check').addEventListener('change', (event) => {
      actions.setSpellCheck(event.target.checked);
    });
    page.querySelector('#set-start-at-login').addEventListener('change', (event) => {
      actions.setStartAtLogin(event.target.checked);
    });
    // The switch shows the entry on disk as it is now, whatever changed it.
    actions.readStartAtLogin();
    for (const row of page.querySelectorAll('.settings-lang')) {
      row.addEventListener('click', () => actions.changeLanguage(row.dataset.lang));
    }
    for (const button of page.querySelectorAll('.settings-seg-item[data-font]')) {
      button.addEventListener('click', () => actions.setFontScale(parseFloat(button.dataset.font)));
    }
    for (const button of page.querySelectorAll('.settings-seg-item[data-scheme]')) {
      button.addEventListener('click', () => actions.setColorScheme(button.dataset.scheme));
    }
  }

  function remove() {
    endModal();
    page.remove();
    page = null;
  }

  store.subscribe((state, previous) => {
    const isOpen = state.overlay === 'settings';
    if (isOpen && !page) open(state);
    else if (!isOpen && page) remove();
    if (!page) return;
    if (state.language !== previous.language) markSelectedLanguage(page, state.language);
    if (state.fontScale !== previous.fontScale) markSelectedSize(page, fontScaleOf(state.fontScale));
    if (state.colorSchemeSetting !== previous.colorSchemeSetting) markSelectedColorScheme(page, state.colorSchemeSetting);
    if (state.agentSettings !== previous.agentSettings) {
      page.querySelector('#set-autonomous').checked = state.agentSettings.autonomous;
      page.querySelector('#set-autoapprove').checked = state.agentSettings.autoApprove;
    }
    if (state.notifyReplies !== previous.notifyReplies) {
      page.querySelector('#set-notify-replies').checked = state.notifyReplies;
    }
    if (state.spellCheck !== previous.spellCheck) page.querySelector('#set-spell-check').checked = state.spellCheck;
    if (state.startAtLogin !== previous.startAtLogin) {
      const startSwitch = page.querySelector('#set-start-at-login');
      startSwitch.checked = state.startAtLogin === true;
      startSwitch.disabled = state.startAtLogin === null;
    }
  });
}
