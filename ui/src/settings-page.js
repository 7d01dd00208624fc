// The settings page: two workspace switches kept by the service, and the
// language and font size kept by this program alone.
import { changeLanguage, currentLanguage, translate, translatedElement } from './i18n.js';
import {
  escapeHtml,
  readFontScale,
  session,
  settingKey,
  storedAgentSettings,
  writeFlag,
  writeStored,
} from './state.js';
import { closeAccountPanel } from './account-panel.js';
import { sendIfOpen } from './worker-send.js';
import { backIcon, checkIcon } from './icons.js';

// Each language is offered under its own name, whatever the page's language.
const LANGUAGE_NAMES = [
  ['ko', '한국어'],
  ['en', 'English'],
  ['ja', '日本語'],
  ['vi', 'Tiếng Việt'],
  ['th', 'ภาษาไทย'],
  ['id', 'Bahasa Indonesia'],
];

const FONT_SIZES = [
  [0.9, 'sizeSmall'],
  [1, 'sizeMedium'],
  [1.15, 'sizeLarge'],
];

const SELECTED_WEIGHT = '800';

let settingsEscapeHandler = null;

function pageElement() {
  return document.querySelector('.settings-page');
}

/** A size is the current one when it is within 0.01 of the scale. */
export function isCurrentSize(size, scale) {
  return Math.abs(size - scale) < 0.01;
}

function toggleRow(id, titleKey, descKey, checked) {
  return `<label class="settings-toggle-row">
      <span class="settings-toggle-txt">${translatedElement('span', titleKey, 'settings-row-title')}${translatedElement('span', descKey, 'settings-row-sub')}</span>
      <input id="${id}" type="checkbox" class="settings-switch"${checked ? ' checked' : ''}>
    </label>`;
}

function languageRows() {
  return LANGUAGE_NAMES.map(([code, name], index) => {
    const selected = code === currentLanguage;
    const weight = selected ? ` style="font-weight: ${SELECTED_WEIGHT}"` : '';
    return `<button type="button" class="settings-lang${index > 0 ? ' divided' : ''}" data-lang="${code}"><span lang="${code}"${weight}>${escapeHtml(name)}</span>${selected ? checkIcon : ''}</button>`;
  }).join('');
}

function sizeButtons(scale) {
  return FONT_SIZES.map(([size, key]) => {
    const on = isCurrentSize(size, scale) ? ' on' : '';
    return `<button type="button" class="settings-seg-item${on}" data-font="${size}" data-i18n="${key}">${escapeHtml(translate(key))}</button>`;
  }).join('');
}

function pageMarkup(values) {
  return `<div class="settings-head">
    <button id="settings-back" class="settings-back" type="button" data-i18n-title="settingsBackTitle" title="${escapeHtml(translate('settingsBackTitle'))}">${backIcon}</button>
    ${translatedElement('div', 'settings', 'settings-title')}
  </div>
  <div class="settings-body">
    ${translatedElement('div', 'autonomousSection', 'settings-section')}
    ${toggleRow('set-autonomous', 'autonomousTitle', 'autonomousDescChat', values.autonomous)}
    ${translatedElement('div', 'language', 'settings-section')}
    <div class="settings-card">${languageRows()}</div>
    ${translatedElement('div', 'fontSize', 'settings-section')}
    <div class="settings-seg">${sizeButtons(values.scale)}</div>
    ${translatedElement('div', 'approvalTitle', 'settings-section')}
    ${toggleRow('set-autoapprove', 'autoApprove', 'autoApproveDescChat', values.autoApprove)}
  </div>`;
}

function bindSwitch(page, id, name, type) {
  page.querySelector(`#${id}`).addEventListener('change', (event) => {
    const value = event.target.checked;
    writeFlag(name, value);
    sendIfOpen({ type, value, orgId: session.orgId });
  });
}

function pickSize(page, button) {
  const scale = parseFloat(button.dataset.font);
  const scaleText = String(scale);
  writeStored(settingKey('font'), scaleText);
  document.documentElement.style.setProperty('--font-scale', scaleText);
  for (const other of page.querySelectorAll('.settings-seg-item')) {
    other.classList.toggle('on', isCurrentSize(parseFloat(other.dataset.font), scale));
  }
}

export function openSettingsPage() {
  if (pageElement()) return;
  closeAccountPanel();
  const values = { ...storedAgentSettings(), scale: readFontScale() };
  const page = document.createElement('div');
  page.className = 'settings-page';
  page.innerHTML = pageMarkup(values);
  document.getElementById('app').append(page);

  page.querySelector('#settings-back').addEventListener('click', closeSettingsPage);
  bindSwitch(page, 'set-autonomous', 'autonomous', 'set_autonomous');
  bindSwitch(page, 'set-autoapprove', 'autoApprove', 'set_auto_approve');
  for (const row of page.querySelectorAll('.settings-lang')) {
    row.addEventListener('click', () => {
      changeLanguage(row.dataset.lang);
      markSelectedLanguage(page);
    });
  }
  for (const button of page.querySelectorAll('.settings-seg-item')) {
    button.addEventListener('click', () => pickSize(page, button));
  }
  settingsEscapeHandler = (event) => {
    if (event.key === 'Escape') closeSettingsPage();
  };
  document.addEventListener('keydown', settingsEscapeHandler);
}

export function closeSettingsPage() {
  if (settingsEscapeHandler) {
    document.removeEventListener('keydown', settingsEscapeHandler);
    settingsEscapeHandler = null;
  }
  pageElement()?.remove();
}

/** Moves the bold weight and the check mark to the current language's row. */
export function markSelectedLanguage(page = pageElement()) {
  if (!page) return;
  for (const row of page.querySelectorAll('.settings-lang')) {
    const selected = row.dataset.lang === currentLanguage;
    const name = row.querySelector('span');
    name.style.fontWeight = selected ? SELECTED_WEIGHT : '';
    const check = row.querySelector('.check-icon');
    if (selected && !check) row.insertAdjacentHTML('beforeend', checkIcon);
    if (!selected && check) check.remove();
  }
}
