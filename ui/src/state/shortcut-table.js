// The page's keyboard shortcuts: what each is called, its keys as the
// shortcuts overlay shows them, and which key presses it takes. Keys that
// a text field needs (Enter, Shift+Enter, the arrows, Home/End, the input
// method's) are none of them: every shortcut holds Ctrl and no Alt. The
// native menu lists the same ids with the same keys. No DOM here.

/**
 * `keys`: each way of pressing it, as the overlay shows it;
 * `keysPressed`: the `key` values of a keydown (with Ctrl held) that take it.
 */
export const SHORTCUTS = Object.freeze([
  { id: 'new-chat', textKey: 'shortcutNewChat', keys: [['Ctrl', 'N']], keysPressed: ['n', 'N'] },
  { id: 'previous-conversation', textKey: 'shortcutPreviousConversation', keys: [['Ctrl', 'Page Up']], keysPressed: ['PageUp'] },
  { id: 'next-conversation', textKey: 'shortcutNextConversation', keys: [['Ctrl', 'Page Down']], keysPressed: ['PageDown'] },
  { id: 'focus-composer', textKey: 'shortcutFocusComposer', keys: [['Ctrl', 'L']], keysPressed: ['l', 'L'] },
  { id: 'find', textKey: 'shortcutFind', keys: [['Ctrl', 'F']], keysPressed: ['f', 'F'] },
  { id: 'settings', textKey: 'shortcutSettings', keys: [['Ctrl', ',']], keysPressed: [','] },
  { id: 'text-larger', textKey: 'shortcutTextLarger', keys: [['Ctrl', '+'], ['Ctrl', '=']], keysPressed: ['+', '='] },
  { id: 'text-smaller', textKey: 'shortcutTextSmaller', keys: [['Ctrl', '-']], keysPressed: ['-', '_'] },
  { id: 'text-reset', textKey: 'shortcutTextReset', keys: [['Ctrl', '0']], keysPressed: ['0'] },
  { id: 'shortcuts', textKey: 'shortcutShortcuts', keys: [['Ctrl', '?']], keysPressed: ['?'] },
]);

const SHORTCUT_IDS = new Set(SHORTCUTS.map((shortcut) => shortcut.id));

/** Whether `id` names one of the shortcuts (a native menu item's, say). */
export function isShortcutId(id) {
  return typeof id === 'string' && SHORTCUT_IDS.has(id);
}

// The input method's keys: a key pressed while it composes, or the
// placeholder code some engines give them (229).
const IME_KEY_CODE = 229;

/**
 * The shortcut a keydown takes, or null. `event` is read for `key`,
 * `ctrlKey`, `altKey`, `metaKey`, `isComposing` and `keyCode` only.
 */
export function shortcutForKey(event) {
  if (event.isComposing || event.keyCode === IME_KEY_CODE) return null;
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  const shortcut = SHORTCUTS.find((candidate) => candidate.keysPressed.includes(event.key));
  return shortcut ? shortcut.id : null;
}
