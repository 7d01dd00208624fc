// What the page's state sets on the document as a whole: its language, the
// font scale every size derives from, and the marked texts of whatever is on
// screen when the language changes.
import { refreshTexts, translator } from './i18n.js';

export function mountDocumentView(store, doc = document) {
  const root = doc.documentElement;

  function render(state, previous) {
    if (state.language !== previous?.language) {
      root.setAttribute('lang', state.language);
      if (previous) refreshTexts(doc, translator(state.language));
    }
    if (state.fontScale !== previous?.fontScale) root.style.setProperty('--font-scale', state.fontScale);
  }

  render(store.state, null);
  store.subscribe(render);
}
