// What the page does once at start, in this order: language, font scale,
// the update check (not waited for), then the session restore, whose first
// screen waits (briefly) for the style sheet and the language's font.
import { firstScreenStyled } from './first-screen-style.js';
import { applyLanguage, pickLanguage } from './i18n.js';
import { restoreSession } from './restore.js';
import { storedFontScaleText } from './state.js';
import { checkForUpdate } from './update.js';

export async function boot() {
  applyLanguage(pickLanguage());
  document.documentElement.style.setProperty('--font-scale', storedFontScaleText());
  checkForUpdate();
  await firstScreenStyled();
  return restoreSession();
}
