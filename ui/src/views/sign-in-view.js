// The sign-in screen: Google through the system browser, Apple announced only.
import { escapeHtml } from '../text/escape-html.js';
import { translatedElement, translator } from '../text/i18n.js';

const APPLE_LOGO = '<svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">'
  + '<path fill="#fff" d="M16.37 12.74c-.02-2.4 1.96-3.56 2.05-3.62-1.12-1.64-2.86-1.86-3.48-1.89'
  + '-1.48-.15-2.89.87-3.64.87-.75 0-1.91-.85-3.14-.83-1.61.02-3.1.94-3.93 2.39-1.68 2.91-.43 7.2 1.2 9.56'
  + '.8 1.15 1.75 2.45 3 2.4 1.2-.05 1.66-.78 3.11-.78 1.46 0 1.86.78 3.13.75 1.3-.02 2.12-1.17 2.91-2.33'
  + '.92-1.34 1.3-2.64 1.32-2.71-.03-.01-2.52-.97-2.53-3.81zM14.01 5.7c.66-.8 1.11-1.92.99-3.03'
  + '-.96.04-2.12.64-2.8 1.44-.62.71-1.16 1.85-1.01 2.94 1.07.08 2.16-.54 2.82-1.35z"/></svg>';

const GOOGLE_LOGO = '<svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">'
  + '<path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.76'
  + 'h3.56c2.08-1.92 3.28-4.74 3.28-8.09z"/>'
  + '<path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.56-2.76c-.98.66-2.24 1.06-3.72 1.06'
  + '-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z"/>'
  + '<path fill="#FBBC05" d="M5.84 14.11A6.6 6.6 0 0 1 5.49 12c0-.73.13-1.44.35-2.11V7.05H2.18'
  + 'A11 11 0 0 0 1 12c0 1.78.43 3.45 1.18 4.95l3.66-2.84z"/>'
  + '<path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1'
  + 'A11 11 0 0 0 2.18 7.05l3.66 2.84C6.71 7.31 9.14 5.38 12 5.38z"/></svg>';

function screenMarkup(t) {
  return `<main class="login">
  <h1 class="brand"><img src="/Logo_Nomari.svg" alt="nomari"></h1>
  <div class="actions">
    <button id="apple" class="oauth oauth-apple">${APPLE_LOGO}${translatedElement(t, 'span', 'loginApple')}</button>
    <button id="google" class="oauth oauth-google">${GOOGLE_LOGO}${translatedElement(t, 'span', 'loginGoogle')}</button>
    ${translatedElement(t, 'p', 'loginTerms', 'terms')}
    <div id="msg" class="msg-line"></div>
  </div>
</main>`;
}

/** Draws the sign-in screen into `app` whenever the state asks for it anew. */
export function mountSignInView(app, store, actions) {
  // The Google button's own markup while a sign-in runs, put back when it ends.
  let googleMarkup = null;

  function drawScreen(state) {
    app.innerHTML = screenMarkup(translator(state.language));
    googleMarkup = null;
    app.querySelector('#apple').addEventListener('click', () => actions.showProviderSoon('Apple'));
    app.querySelector('#google').addEventListener('click', () => actions.signInWithGoogle());
  }

  function showBusy(state) {
    const google = app.querySelector('#google');
    google.disabled = state.signInBusy;
    if (state.signInBusy) {
      googleMarkup ??= google.innerHTML;
      google.innerHTML = `<span>${escapeHtml(translator(state.language)('loginBrowserOngoing'))}</span>`;
    } else if (googleMarkup !== null) {
      google.innerHTML = googleMarkup;
      googleMarkup = null;
      // The button lost the keyboard while it was disabled; it gets it back
      // so that a failed sign-in can be tried again with Enter.
      if (document.activeElement === document.body) google.focus();
    }
  }

  store.subscribe((state, previous) => {
    if (state.screen?.name !== 'signin') return;
    const drawn = state.screen !== previous.screen;
    if (drawn) drawScreen(state);
    if (state.signInBusy !== previous.signInBusy || (drawn && state.signInBusy)) showBusy(state);
    if (drawn || state.signInMessage !== previous.signInMessage) {
      app.querySelector('#msg').textContent = state.signInMessage;
    }
  });
}
