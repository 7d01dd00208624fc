// The keyboard shortcuts' keys: a keydown anywhere in the page that names a
// shortcut (state/shortcut-table.js) runs it, and a shortcut that acted
// keeps its key from going further. Keys the input method is composing
// with never reach a shortcut. The native menu's items run the same
// shortcuts without a key (main.js).
import { shortcutForKey } from '../state/shortcut-table.js';

/** Listens on `target` (the document) until the returned function is called. */
export function mountShortcutKeys(target, actions) {
  function onKeydown(event) {
    const id = shortcutForKey(event);
    if (id === null) return;
    if (actions.runShortcut(id)) event.preventDefault();
  }
  target.addEventListener('keydown', onKeydown);
  return () => target.removeEventListener('keydown', onKeydown);
}
