// A fresh page for each jsdom test, wired exactly as the program wires it,
// with the native side and the worker played by the test.
import { vi } from 'vitest';
import { wirePage } from '../../src/main.js';
import { FakeSocket } from './fake-socket.js';
import { installNativeStandIn } from './native-stand-in.js';

let current = null;

/**
 * Resets the document and web storage, puts the stand-ins in place, and
 * wires a page (nothing shown yet). `storage` is written first, as an
 * earlier run would have left it; `nm_jwt` goes to the credential store.
 * `native` names command handlers that must be in place before wiring,
 * for the commands the page sends as it is wired.
 */
export function startTestPage({ storage = {}, language, native: handlers = {} } = {}) {
  endTestPage();
  localStorage.clear();
  for (const attribute of ['style', 'lang', 'data-color-scheme', 'data-color-scheme-pending']) {
    document.documentElement.removeAttribute(attribute);
  }
  document.body.innerHTML = '<div id="app"></div>';
  FakeSocket.instances.length = 0;
  vi.stubGlobal('WebSocket', FakeSocket);
  if (language !== undefined) vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
  const native = installNativeStandIn();
  for (const [cmd, handler] of Object.entries(handlers)) native.on(cmd, handler);
  for (const [key, value] of Object.entries(storage)) {
    if (key === 'nm_jwt') native.tokenStore.token = value;
    else localStorage.setItem(key, value);
  }
  const page = wirePage(document.getElementById('app'));
  current = { ...page, native };
  return current;
}

export function endTestPage() {
  if (!current) return;
  current.dispose();
  current.native.uninstall();
  current = null;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
}

/**
 * A signed-in page on the chat screen over an open worker connection.
 * `state` is applied before the connection opens (conversations, the
 * current one, the user…). Returns the page and its socket.
 */
export function startChatPage(state = {}, options = {}) {
  const page = startTestPage(options);
  page.store.update({ orgId: 'org-1', jwt: 'jwt-1', ...state });
  page.worker.connect('worker-token');
  const socket = FakeSocket.latest();
  socket.acceptConnection();
  return { ...page, socket };
}

export function pressKey(target, key, options = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options });
  target.dispatchEvent(event);
  return event;
}

export const $ = (selector) => document.querySelector(selector);
export const $$ = (selector) => [...document.querySelectorAll(selector)];
