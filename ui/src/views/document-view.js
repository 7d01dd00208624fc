// What the page's state sets on the document as a whole: its language, the
// font scale every size derives from, the style (light or dark), and the
// marked texts of whatever is on screen when the language changes.
import { refreshTexts, translator } from '../text/i18n.js';
import { colorSchemePending, effectiveColorScheme } from '../state/page-state.js';

export function mountDocumentView(store, doc = document) {
  const root = doc.documentElement;

  function render(state, previous) {
    if (state.language !== previous?.language) {
      root.setAttribute('lang', state.language);
      if (previous) refreshTexts(doc, translator(state.language));
    }
    if (state.fontScale !== previous?.fontScale) root.style.setProperty('--font-scale', state.fontScale);
    // Written only when they change: this runs on every change of the
    // state, a streamed reply's pieces included, and a write to the root
    // element, even of the value it holds, may send the engine over the
    // style of the whole document.
    // The style sheet keys its palette, and the engine its form controls and
    // scroll bars, to this attribute.
    const scheme = effectiveColorScheme(state);
    if (root.getAttribute('data-color-scheme') !== scheme) root.setAttribute('data-color-scheme', scheme);
    // Until the desktop has said, the document paints no background of its
    // own: the window's, already in the desktop's scheme, shows through
    // instead of a guess that might flash light on a dark desktop.
    const pending = colorSchemePending(state);
    if (root.hasAttribute('data-color-scheme-pending') !== pending) root.toggleAttribute('data-color-scheme-pending', pending);
  }

  render(store.state, null);
  store.subscribe(render);
}
