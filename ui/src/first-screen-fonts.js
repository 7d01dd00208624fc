// The style sheet's faces load only once some text asks for them, and they
// swap in when ready: the first screen would be painted in a fallback font
// and repainted a moment later (for Korean, after pulling a system CJK face
// of several megabytes into the web process for that one frame). Loading the
// language's own face before the first screen avoids both.

// The weights the first screens use; a variable face covers them in one file.
const FIRST_SCREEN_WEIGHTS = [400, 600, 700];

// A face that does not arrive in time is not waited for: the screen then
// shows in the fallback and swaps as it always would.
const WAIT_LIMIT_MS = 400;

/** Resolves once the document language's first font family is loaded, or after the limit. */
export function firstScreenFontsLoaded(root = document.documentElement) {
  const fonts = document.fonts;
  if (typeof fonts?.load !== 'function') return Promise.resolve();
  const family = getComputedStyle(root).fontFamily.split(',')[0]?.trim();
  if (!family) return Promise.resolve();
  const loads = FIRST_SCREEN_WEIGHTS.map((weight) => fonts.load(`${weight} 1em ${family}`).catch(() => []));
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(resolve, WAIT_LIMIT_MS);
  });
  return Promise.race([Promise.all(loads), limit]).then(() => clearTimeout(timer));
}
