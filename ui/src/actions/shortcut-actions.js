// What each keyboard shortcut does, and when it does nothing. The keys
// (views/shortcut-keys.js) and the native menu's items both come here, so a
// shortcut acts the same, and once, whichever way it was given. No DOM.
import { fontScaleOf, steppedFontScale } from '../state/page-state.js';

/** A modal layer lies over the screen: the account panel, the settings page, a dialog, the shortcuts overlay. */
function modalOpen(state) {
  return state.overlay !== null || state.dialog !== null;
}

// The conversations as the sidebar lists them, by id.
function listedConversationIds(state) {
  return state.conversations
    .filter((entry) => entry !== null && typeof entry === 'object')
    .map((entry) => String(entry.id ?? ''));
}

/**
 * `actions`: the page's other actions (startNewChat, openConversation,
 * openSettings, setFontScale); `openFind`: shows the find bar, when the
 * page has one. Returns `runShortcut(id)`, which says whether the shortcut
 * acted (the key is then the page's and goes no further).
 */
export function createShortcutActions(store, actions, { openFind } = {}) {
  const onChat = () => store.state.screen?.name === 'chat';
  const onBareChat = () => onChat() && !modalOpen(store.state);

  function focusComposer() {
    store.update((state) => ({ composerFocusRequests: state.composerFocusRequests + 1 }));
  }

  function stepConversation(direction) {
    const ids = listedConversationIds(store.state);
    if (ids.length === 0) return;
    const index = ids.indexOf(store.state.currentConversationId);
    // From a new chat (none of the list), the next is the first and the
    // previous the last; the ends of the list go no further.
    const target = index === -1 ? (direction > 0 ? 0 : ids.length - 1) : index + direction;
    if (target < 0 || target >= ids.length || target === index) return;
    actions.openConversation(ids[target]);
  }

  function stepFontScale(direction) {
    actions.setFontScale(steppedFontScale(fontScaleOf(store.state.fontScale), direction));
  }

  // Each shortcut: when it may act, and what it does then. Text size acts
  // over any screen and layer (it changes nothing but the size); the
  // others would reach behind a modal layer, so they wait for it to close.
  const SHORTCUT_ACTIONS = {
    'new-chat': [onBareChat, () => {
      actions.startNewChat();
      focusComposer();
    }],
    'previous-conversation': [onBareChat, () => stepConversation(-1)],
    'next-conversation': [onBareChat, () => stepConversation(1)],
    'focus-composer': [onBareChat, focusComposer],
    find: [() => onBareChat() && typeof openFind === 'function', () => openFind()],
    settings: [onBareChat, () => actions.openSettings()],
    'text-larger': [() => true, () => stepFontScale(1)],
    'text-smaller': [() => true, () => stepFontScale(-1)],
    'text-reset': [() => true, () => actions.setFontScale(1)],
    shortcuts: [() => !modalOpen(store.state), () => store.update({ overlay: 'shortcuts' })],
  };

  function runShortcut(id) {
    const entry = Object.hasOwn(SHORTCUT_ACTIONS, id) ? SHORTCUT_ACTIONS[id] : null;
    if (entry === null) return false;
    const [mayAct, act] = entry;
    if (!mayAct()) return false;
    act();
    return true;
  }

  return { runShortcut, closeShortcuts: () => actions.closeOverlay('shortcuts') };
}
