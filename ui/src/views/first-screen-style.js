// What the first screen needs before it is drawn. The engine may run the
// page's module script before the style sheet has arrived, and the style
// sheet's faces load only once some text asks for them and swap in when
// ready: the first screen would be painted unstyled, then in a fallback font
// (for Korean, pulling a system CJK face of several megabytes into the web
// process for that one frame), then as meant. Waiting for the style sheet and
// the language's own face avoids all three. On a dark desktop the screen
// would also be drawn light until the native side has told the page the
// style, so the caller can have that waited for too.

// The weights the first screens use; a variable face covers them in one file.
const FIRST_SCREEN_WEIGHTS = [400, 600, 700];

// What does not arrive in time is not waited for: the screen then shows as
// the engine can draw it and restyles when the rest comes.
const WAIT_LIMIT_MS = 1000;

function styleSheetsLoaded() {
  const pending = [...document.querySelectorAll('link[rel="stylesheet"]')].filter((link) => !link.sheet);
  return Promise.all(pending.map((link) => new Promise((resolve) => {
    link.addEventListener('load', resolve, { once: true });
    link.addEventListener('error', resolve, { once: true });
  })));
}

function languageFontsLoaded(root) {
  const fonts = document.fonts;
  if (typeof fonts?.load !== 'function') return Promise.resolve();
  const family = getComputedStyle(root).fontFamily.split(',')[0]?.trim();
  if (!family) return Promise.resolve();
  return Promise.all(FIRST_SCREEN_WEIGHTS.map((weight) => fonts.load(`${weight} 1em ${family}`).catch(() => [])));
}

/**
 * Resolves once the style sheet, the document language's first font family
 * and whatever else is given (`alsoReady`, promises) are in, or after the
 * limit.
 */
export function firstScreenStyled(root = document.documentElement, alsoReady = []) {
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(resolve, WAIT_LIMIT_MS);
  });
  const ready = Promise.all([styleSheetsLoaded().then(() => languageFontsLoaded(root)), ...alsoReady.map((promise) => Promise.resolve(promise).catch(() => {}))]);
  return Promise.race([ready, limit]).then(() => clearTimeout(timer));
}
