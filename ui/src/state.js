// The page's one session record, the keys it keeps in web storage, and the
// small helpers every view shares. Nothing else in the page holds mutable
// state across views.
import { invoke } from './bridge.js';

export const DEFAULT_WORKSPACE_NAME = 'nomari';

/** Everything the views show while the page lives. */
export const session = {
  socket: null,
  orgId: '',
  jwt: '',
  currentConversationId: '',
  requestedConversationId: '',
  wsName: DEFAULT_WORKSPACE_NAME,
  user: { name: '', email: '' },
  workspaces: [],
  desktopOnline: false,
  launcherVersion: null,
  conversations: [],
  streams: new Map(),
};

/** Web-storage keys; settings keys are built by settingKey(). */
export const STORAGE_KEYS = Object.freeze({
  jwt: 'nm_jwt',
  org: 'nm_org',
  ws: 'nm_ws',
  name: 'nm_name',
  email: 'nm_email',
  lang: 'nm_lang',
  sidebarCollapsed: 'nm_sb_collapsed',
});

/** Reads a stored string; null when the key is absent. */
export function readStored(key) {
  return localStorage.getItem(key);
}

export function writeStored(key, value) {
  localStorage.setItem(key, value);
}

export function removeStored(key) {
  localStorage.removeItem(key);
}

export function settingKey(name) {
  return `nm_set_${name}`;
}

/** A stored flag is true only when it is exactly "1". */
export function readFlag(name, defaultValue) {
  const stored = readStored(settingKey(name));
  return stored === null ? defaultValue : stored === '1';
}

export function writeFlag(name, value) {
  writeStored(settingKey(name), value ? '1' : '0');
}

/** The stored font-scale text, "1" when nothing usable is stored. */
export function storedFontScaleText() {
  return readStored(settingKey('font')) || '1';
}

export function readFontScale() {
  const scale = parseFloat(storedFontScaleText());
  return Number.isNaN(scale) || scale === 0 ? 1 : scale;
}

/** The two agent settings as stored here, with their defaults. */
export function storedAgentSettings() {
  return { autonomous: readFlag('autonomous', true), autoApprove: readFlag('autoApprove', false) };
}

/** Takes over the service's copy of the two agent settings, where it has one. */
export function applyAccountSettings(settings) {
  if (settings === null || typeof settings !== 'object') return;
  if (typeof settings.autonomous === 'boolean') writeFlag('autonomous', settings.autonomous);
  if (typeof settings.autoApprove === 'boolean') writeFlag('autoApprove', settings.autoApprove);
}

export function currentWorkspace() {
  return session.workspaces.find((workspace) => workspace?.id === session.orgId) ?? null;
}

const KOREAN_POSSESSIVE_ENDING = /\s*의\s*(회사|워크스페이스|팀|조직)\s*$/;

/** Drops a Korean "X's company/workspace/team" ending; never empties the name. */
export function workspaceDisplayName(name) {
  const shortened = name.replace(KOREAN_POSSESSIVE_ENDING, '').trim();
  return shortened === '' ? name : shortened;
}

export function newMessageId() {
  const time = Date.now().toString(36);
  const random = Math.random().toString(36).split('.')[1] ?? '';
  return `c-${time}${random.slice(0, 4)}`;
}

/** Escapes text for markup and double-quoted attribute values. */
export function escapeHtml(text) {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** Opens a link in the system browser; a failure is not the user's concern. */
export function openInBrowser(url) {
  invoke('open_external', { url }).catch(() => {});
}
