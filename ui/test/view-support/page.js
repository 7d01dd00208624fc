// Puts the page back to its state at start between tests.
import { session } from '../../src/state.js';

export function resetPage() {
  localStorage.clear();
  document.body.innerHTML = '<div id="app"></div>';
  Object.assign(session, {
    socket: null,
    orgId: '',
    jwt: '',
    currentConversationId: '',
    requestedConversationId: '',
    wsName: 'nomari',
    user: { name: '', email: '' },
    workspaces: [],
    desktopOnline: false,
    launcherVersion: null,
    conversations: [],
  });
  session.streams.clear();
}

export function pressKey(target, key, options = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options });
  target.dispatchEvent(event);
  return event;
}

export const $ = (selector) => document.querySelector(selector);
export const $$ = (selector) => [...document.querySelectorAll(selector)];
