// Texts in the page's six languages: choosing the language at start and
// looking texts up. The language itself is page state; this module holds
// none and knows no view.
import { TEXT_TABLE } from './text-table.js';
import { escapeHtml } from './escape-html.js';

export const LANGUAGES = Object.freeze(['ko', 'en', 'ja', 'vi', 'th', 'id']);
const FALLBACK_LANGUAGE = 'ko';
// The browser tag is tested against the codes in this order.
const BROWSER_PREFIXES = ['ko', 'ja', 'vi', 'th', 'id', 'en'];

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

/** The lookup `(key, values) => text` of one language. */
export function translator(language) {
  return (key, values) => textFor(language, key, values);
}

/** The stored choice when valid, else the browser's language, else Korean. */
export function chooseLanguage(storedCode, browserTag) {
  if (LANGUAGES.includes(storedCode)) return storedCode;
  const tag = String(browserTag ?? '').toLowerCase();
  return BROWSER_PREFIXES.find((code) => tag.startsWith(code)) ?? FALLBACK_LANGUAGE;
}

/**
 * Markup of an element holding the text of a key, marked so that
 * refreshTexts() brings it into a newly picked language.
 */
export function translatedElement(t, tag, key, className = '', id = '') {
  const idAttribute = id ? ` id="${id}"` : '';
  const classAttribute = className ? ` class="${className}"` : '';
  return `<${tag}${idAttribute}${classAttribute} data-i18n="${key}">${escapeHtml(t(key))}</${tag}>`;
}

/** Brings every marked text, placeholder and tooltip under `root` into the language of `t`. */
export function refreshTexts(root, t) {
  for (const element of root.querySelectorAll('[data-i18n]')) {
    element.textContent = t(element.getAttribute('data-i18n'));
  }
  for (const element of root.querySelectorAll('[data-i18n-ph]')) {
    element.setAttribute('placeholder', t(element.getAttribute('data-i18n-ph')));
  }
  for (const element of root.querySelectorAll('[data-i18n-title]')) {
    element.setAttribute('title', t(element.getAttribute('data-i18n-title')));
  }
}
