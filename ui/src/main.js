// The composition root: one store, the worker connection and the actions
// that change the store, and the views that show it, wired together. Views
// know the store and the actions they are given, nothing else; the actions
// and the connection know no view.
import { createStore } from './state/store.js';
import { initialState } from './state/page-state.js';
import { chooseLanguage } from './text/i18n.js';
import {
  STORAGE_KEYS,
  readStored,
  storedAgentSettings,
  storedColorSchemeSetting,
  storedFontScaleText,
  storedNotifyReplies,
  storedSidebarCollapsed,
  storedSpellCheck,
  writeStored,
} from './platform/web-storage.js';
import { createWorkerConnection } from './connection/worker-connection.js';
import { createAccountActions } from './actions/account/account-actions.js';
import { createChatActions } from './actions/chat-actions.js';
import { createSettingsActions } from './actions/settings-actions.js';
import { createShortcutActions } from './actions/shortcut-actions.js';
import { createConnectionActions } from './actions/connection/connection-actions.js';
import { createReplyNotices } from './actions/reply-notice-actions.js';
import { createClipboardActions } from './actions/clipboard-actions.js';
import { onNativeEvent } from './platform/bridge.js';
import { followSystemColorScheme } from './actions/system-color-scheme.js';
import { mountDocumentView } from './views/document-view.js';
import { mountAnnouncer } from './views/announcer.js';
import { mountSignInView } from './views/sign-in-view.js';
import { mountChatView } from './views/chat/chat-view.js';
import { mountAccountPanel } from './views/account-panel.js';
import { mountCreateWorkspaceDialog } from './views/create-workspace-dialog.js';
import { mountSettingsPage } from './views/settings-page.js';
import { mountShortcutsOverlay } from './views/shortcuts-overlay.js';
import { mountShortcutKeys } from './views/shortcut-keys.js';
import { isShortcutId } from './state/shortcut-table.js';
import { firstScreenStyled } from './views/first-screen-style.js';
import { checkForUpdate } from './platform/self-update.js';
import { createDraftKeeper } from './actions/draft-keeper.js';
import { forgetResumePoint, rememberResumePoint, resumeAfterUpdate } from './actions/update-resume.js';

/** Builds the page on `app` from what web storage holds; shows nothing yet. */
export function wirePage(app = document.getElementById('app')) {
  const language = chooseLanguage(readStored(STORAGE_KEYS.lang), navigator.language);
  writeStored(STORAGE_KEYS.lang, language);
  const store = createStore(
    initialState({
      language,
      fontScale: storedFontScaleText(),
      sidebarCollapsed: storedSidebarCollapsed(),
      agentSettings: storedAgentSettings(),
      notifyReplies: storedNotifyReplies(),
      colorSchemeSetting: storedColorSchemeSetting(),
      spellCheck: storedSpellCheck(),
    }),
  );
  const worker = createWorkerConnection(store);
  // Before any view: a new account or workspace brings its drafts in the same turn.
  const drafts = createDraftKeeper(store);
  const connection = createConnectionActions(store, worker, { online: navigator.onLine !== false });
  const actions = {
    ...createAccountActions(store, worker, drafts),
    ...createChatActions(store, worker),
    ...createSettingsActions(store, worker),
    editDraft: drafts.editDraft,
    ...createClipboardActions(store),
  };
  // The chat view, which owns the find bar, is mounted below with these actions.
  let chatView;
  Object.assign(actions, createShortcutActions(store, actions, { openFind: () => chatView.openFind() }));

  mountDocumentView(store);
  mountAnnouncer(store);
  mountSignInView(app, store, actions);
  chatView = mountChatView(app, store, actions);
  mountAccountPanel(app, store, actions);
  mountCreateWorkspaceDialog(app, store, actions);
  mountSettingsPage(app, store, actions);
  mountShortcutsOverlay(app, store, actions);
  const stopShortcutKeys = mountShortcutKeys(document, actions);
  const stopMenuShortcuts = listenForMenuShortcuts(actions);
  const stopListening = listenForConnectionChanges(connection);
  const stopNotices = listenForNotices(createReplyNotices(store), actions);
  const systemColorScheme = followSystemColorScheme(store, engineColorScheme());
  const stopWritingDraftsOnHide = listenForPageHide(drafts);
  return {
    store,
    worker,
    actions,
    connection,
    drafts,
    // Opens the find bar of the chat view; for the Find shortcut.
    openFind: chatView.openFind,
    systemColorSchemeKnown: systemColorScheme.ready,
    dispose: () => {
      stopListening();
      stopNotices();
      stopShortcutKeys();
      stopMenuShortcuts();
      systemColorScheme.stop();
      stopWritingDraftsOnHide();
      drafts.stop();
    },
  };
}

// A hidden page may be ended without another word (a crash, the session
// ending): the drafts are written at once. Returns the function that stops listening.
function listenForPageHide(drafts) {
  const hidden = () => {
    if (document.visibilityState === 'hidden') drafts.flush();
  };
  const flush = () => drafts.flush();
  document.addEventListener('visibilitychange', hidden);
  window.addEventListener('pagehide', flush);
  return () => {
    document.removeEventListener('visibilitychange', hidden);
    window.removeEventListener('pagehide', flush);
  };
}

// The desktop notices of replies: the user activating one, and the user
// coming back to the window, which makes the notice of the conversation
// on screen old news. Returns the function that stops listening.
function listenForNotices(notices, actions) {
  const seen = () => {
    if (document.visibilityState === 'visible') notices.windowSeen();
  };
  window.addEventListener('focus', seen);
  document.addEventListener('visibilitychange', seen);
  const stopNative = onNativeEvent((name, data) => {
    if (name === 'notification_activated') actions.openNotifiedConversation(data.conversationId);
  });
  return () => {
    window.removeEventListener('focus', seen);
    document.removeEventListener('visibilitychange', seen);
    stopNative();
  };
}

// A shortcut chosen from the native application menu runs as its keys do.
function listenForMenuShortcuts(actions) {
  return onNativeEvent((name, data) => {
    if (name === 'shortcut' && isShortcutId(data.id)) actions.runShortcut(data.id);
  });
}

// The engine's own idea of the desktop's style, for a page without a
// native side to ask.
function engineColorScheme() {
  return window.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

// What tells the page its connection may need a new start: the network
// coming and going (the engine's events and the native side's), the
// machine waking from sleep, the window shown again. Returns the function
// that stops listening.
function listenForConnectionChanges(connection) {
  const online = () => connection.networkChanged(true);
  const offline = () => connection.networkChanged(false);
  const shown = () => {
    if (document.visibilityState === 'visible') connection.attemptNow();
  };
  window.addEventListener('online', online);
  window.addEventListener('offline', offline);
  document.addEventListener('visibilitychange', shown);
  const stopNative = onNativeEvent((name, data) => {
    if (name === 'wake') connection.machineWoke();
    else if (name === 'network' && typeof data.available === 'boolean') connection.networkChanged(data.available);
  });
  return () => {
    window.removeEventListener('online', online);
    window.removeEventListener('offline', offline);
    document.removeEventListener('visibilitychange', shown);
    stopNative();
  };
}

/**
 * Runs a wired page's start: the update check (not waited for), then the
 * session restore, whose first screen waits (briefly) for the style sheet,
 * the language's font and the desktop's style. Resolves once the restore has
 * run. A start that follows the update's restart goes back to the
 * conversation that was open.
 */
export async function bootPage(page) {
  resumeAfterUpdate(page.store, page.actions.openConversation);
  checkForUpdate({
    beforeRestart: () => {
      page.drafts.flush();
      rememberResumePoint(page.store.state);
    },
    restartFailed: forgetResumePoint,
  });
  page.actions.applySpellCheck();
  await firstScreenStyled(document.documentElement, [page.systemColorSchemeKnown]);
  await page.actions.restoreSession();
  return page;
}

export function startPage(app) {
  return bootPage(wirePage(app));
}
