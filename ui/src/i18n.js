// The page's language: choosing it at start, looking texts up, and bringing
// the texts on screen into a newly picked language.
import { TEXT_TABLE } from './text-table.js';
import { STORAGE_KEYS, escapeHtml, readStored, session, writeStored } from './state.js';
import { renderConversationList, setStep, updateEmptyState } from './chat.js';
import { renderAccountPanel } from './account-panel.js';
import { markSelectedLanguage } from './settings-page.js';

export const LANGUAGES = Object.freeze(['ko', 'en', 'ja', 'vi', 'th', 'id']);
const FALLBACK_LANGUAGE = 'ko';
// The browser tag is tested against the codes in this order.
const BROWSER_PREFIXES = ['ko', 'ja', 'vi', 'th', 'id', 'en'];

export let currentLanguage = FALLBACK_LANGUAGE;

/**
 * Puts each value in place of the first "{name}" of its name. The value goes
 * in literally: a replacement function keeps "$&" and the like from being
 * read as patterns.
 */
export function fillPlaceholders(text, values = {}) {
  let filled = text;
  for (const [name, value] of Object.entries(values)) {
    filled = filled.replace(`{${name}}`, () => String(value));
  }
  return filled;
}

/** The text of a key in a given language, Korean when that language lacks it. */
export function textFor(language, key, values) {
  const texts = TEXT_TABLE[key] ?? {};
  return fillPlaceholders(texts[language] ?? texts[FALLBACK_LANGUAGE] ?? '', values);
}

export function translate(key, values) {
  return textFor(currentLanguage, key, values);
}

/**
 * Markup of an element holding the text of a key, marked so that
 * refreshTexts() brings it into a newly picked language.
 */
export function translatedElement(tag, key, className = '') {
  const classAttribute = className ? ` class="${className}"` : '';
  return `<${tag}${classAttribute} data-i18n="${key}">${escapeHtml(translate(key))}</${tag}>`;
}

/** The stored choice when valid, else the browser's language, else Korean. */
export function chooseLanguage(storedCode, browserTag) {
  if (LANGUAGES.includes(storedCode)) return storedCode;
  const tag = String(browserTag ?? '').toLowerCase();
  return BROWSER_PREFIXES.find((code) => tag.startsWith(code)) ?? FALLBACK_LANGUAGE;
}

export function pickLanguage() {
  return chooseLanguage(readStored(STORAGE_KEYS.lang), navigator.language);
}

export function applyLanguage(code) {
  currentLanguage = code;
  document.documentElement.setAttribute('lang', code);
  writeStored(STORAGE_KEYS.lang, code);
}

export function changeLanguage(code) {
  if (code === currentLanguage) return;
  applyLanguage(code);
  refreshTexts();
}

export function refreshEmptyDescription() {
  const description = document.querySelector('.empty-desc');
  if (description) description.textContent = translate('askAnything', { name: session.wsName });
}

export function refreshTexts() {
  for (const element of document.querySelectorAll('[data-i18n]')) {
    element.textContent = translate(element.getAttribute('data-i18n'));
  }
  for (const element of document.querySelectorAll('[data-i18n-ph]')) {
    element.setAttribute('placeholder', translate(element.getAttribute('data-i18n-ph')));
  }
  for (const element of document.querySelectorAll('[data-i18n-title]')) {
    element.setAttribute('title', translate(element.getAttribute('data-i18n-title')));
  }
  refreshEmptyDescription();
  renderConversationList();
  updateEmptyState();
  if (document.querySelector('.acct-backdrop')) renderAccountPanel();
  const settingsPage = document.querySelector('.settings-page');
  if (settingsPage) markSelectedLanguage(settingsPage);
  setStep('');
}
