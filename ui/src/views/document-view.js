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
    // The style sheet keys its palette, and the engine its form controls and
    // scroll bars, to this attribute.
    root.setAttribute('data-color-scheme', effectiveColorScheme(state));
    // Until the desktop has said, the document paints no background of its
    // own: the window's, already in the desktop's scheme, shows through
    // instead of a guess that might flash light on a dark desktop.
    root.toggleAttribute('data-color-scheme-pending', colorSchemePending(state));
  }

  render(store.state, null);
  store.subscribe(render);
}
