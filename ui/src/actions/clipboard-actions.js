// Copying text to the desktop's clipboard for the Copy buttons. The native
// side's `copy_text` puts it on the window's clipboard; where there is no
// native side to take it (the page in a browser), the page's own clipboard
// API is tried. No DOM here.
import { invoke } from '../platform/bridge.js';

// A NUL cannot reach the clipboard as text, and the native side refuses
// text that holds one; the page shows none anyway.
const NUL = /\0/g;

async function pageClipboardWrite(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function createClipboardActions(store) {
  /** Copies `text`; resolves with whether it reached the clipboard. */
  async function copyText(text) {
    const clean = String(text).replace(NUL, '');
    let copied;
    try {
      await invoke('copy_text', { text: clean });
      copied = true;
    } catch {
      copied = await pageClipboardWrite(clean);
    }
    if (copied) store.update({ lastCopy: {} });
    return copied;
  }

  return { copyText };
}
