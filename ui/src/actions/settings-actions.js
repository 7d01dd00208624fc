// What the user changes about the program itself, and which overlay lies
// over the screen: the language, the font size, the style, the two agent
// settings (kept by the service too), the desktop notices of replies, the
// sidebar, the spell checker, the start at login, the account panel, the
// settings page and the creation dialog. No DOM here.
import {
  STORAGE_KEYS,
  settingKey,
  storeAccountSettings,
  storedAgentSettings,
  writeFlag,
  writeStored,
} from '../platform/web-storage.js';
import { invoke } from '../platform/bridge.js';

export function createSettingsActions(store, worker) {
  // The service's copy of the agent settings, sent on the connection, is
  // kept here and shown; subscribed before any view, so the views see only
  // the settings taken over.
  store.subscribe((state, previous) => {
    if (state.agentSettingsFromService === previous.agentSettingsFromService) return;
    storeAccountSettings(state.agentSettingsFromService);
    store.update({ agentSettings: storedAgentSettings() });
  });

  function changeLanguage(code) {
    if (code === store.state.language) return;
    writeStored(STORAGE_KEYS.lang, code);
    store.update({ language: code, step: '' });
  }

  function setFontScale(scale) {
    const scaleText = String(scale);
    writeStored(settingKey('font'), scaleText);
    store.update({ fontScale: scaleText });
  }

  /** The style: 'system', 'light' or 'dark'; kept on this machine only. */
  function setColorScheme(setting) {
    writeStored(settingKey('colorScheme'), setting);
    store.update({ colorSchemeSetting: setting });
  }

  /** One of the two agent settings: kept here and sent to the service. */
  function setAgentSetting(name, value) {
    writeFlag(name, value);
    store.update((state) => ({ agentSettings: { ...state.agentSettings, [name]: value } }));
    const type = name === 'autonomous' ? 'set_autonomous' : 'set_auto_approve';
    worker.send({ type, value, orgId: store.state.orgId });
  }

  /** Whether replies that come in while the user is away are announced on the desktop. */
  function setNotifyReplies(value) {
    writeFlag('notifyReplies', value);
    store.update({ notifyReplies: value });
  }

  /** Whether the web view checks spelling; kept here, and told to the native side. */
  function setSpellCheck(value) {
    writeFlag('spellCheck', value);
    store.update({ spellCheck: value });
    tellSpellCheck();
  }

  // Without a native side (a browser) there is nothing to tell.
  function tellSpellCheck() {
    invoke('spell_checking_set', { enabled: store.state.spellCheck }).catch(() => {});
  }

  /** At start: the native side checks spelling until told otherwise, so only a setting that is off is told. */
  function applySpellCheck() {
    if (!store.state.spellCheck) tellSpellCheck();
  }

  /** Reads whether the program starts at login from the entry on disk; null where it cannot say. */
  async function readStartAtLogin() {
    try {
      const enabled = await invoke('autostart_get');
      store.update({ startAtLogin: enabled === true });
    } catch {
      store.update({ startAtLogin: null });
    }
  }

  /** Writes or removes the start at login; the state shows what the entry says afterwards. */
  async function setStartAtLogin(value) {
    // Shown as asked at once; a refusal then reads the entry back, which
    // changes the state again, so the switch never stays on a state the
    // entry does not have.
    store.update({ startAtLogin: value });
    try {
      const enabled = await invoke('autostart_set', { enabled: value });
      store.update({ startAtLogin: enabled === true });
    } catch {
      await readStartAtLogin();
    }
  }

  function toggleSidebar() {
    const collapsed = !store.state.sidebarCollapsed;
    writeStored(STORAGE_KEYS.sidebarCollapsed, collapsed ? '1' : '0');
    store.update({ sidebarCollapsed: collapsed });
  }

  return {
    changeLanguage,
    setFontScale,
    setColorScheme,
    setAgentSetting,
    setNotifyReplies,
    setSpellCheck,
    applySpellCheck,
    readStartAtLogin,
    setStartAtLogin,
    toggleSidebar,
    openAccountPanel: () => store.update({ overlay: 'account' }),
    openSettings: () => store.update({ overlay: 'settings' }),
    closeOverlay: (name) => {
      if (store.state.overlay === name) store.update({ overlay: null });
    },
    openCreateWorkspace: () => {
      if (store.state.dialog === null) store.update({ dialog: 'create-workspace', creationBusy: false, creationError: '' });
    },
    closeCreateWorkspace: () => store.update({ dialog: null }),
  };
}
