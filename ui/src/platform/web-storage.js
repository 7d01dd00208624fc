// What the page keeps in web storage between runs: the keys, and the
// settings read back with their defaults. The session token is not here:
// it lives in the operating system's credential store (session-token.js).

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

/** The two agent settings as stored here, with their defaults. */
export function storedAgentSettings() {
  return { autonomous: readFlag('autonomous', true), autoApprove: readFlag('autoApprove', false) };
}

/** Takes over the service's copy of the two agent settings, where it has one. */
export function storeAccountSettings(settings) {
  if (settings === null || typeof settings !== 'object') return;
  if (typeof settings.autonomous === 'boolean') writeFlag('autonomous', settings.autonomous);
  if (typeof settings.autoApprove === 'boolean') writeFlag('autoApprove', settings.autoApprove);
}

/** Whether replies are announced on the desktop; on unless turned off. */
export function storedNotifyReplies() {
  return readFlag('notifyReplies', true);
}

/** The stored style setting: 'light', 'dark', or 'system' (the default) for anything else. */
export function storedColorSchemeSetting() {
  const stored = readStored(settingKey('colorScheme'));
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

export function storedSidebarCollapsed() {
  return readStored(STORAGE_KEYS.sidebarCollapsed) === '1';
}

/** Whether the composer's spelling is checked; on unless turned off. */
export function storedSpellCheck() {
  return readFlag('spellCheck', true);
}
