import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../src/state/store.js';
import { initialState } from '../../../src/state/page-state.js';
import { SHORTCUTS, shortcutForKey } from '../../../src/state/shortcut-table.js';
import { createShortcutActions } from '../../../src/actions/shortcut-actions.js';
import { $, endTestPage, pressKey, startChatPage, startTestPage } from '../../support/page.js';

let page;
let socket;

const CONVERSATIONS = [{ id: 'c1', title: 'One' }, { id: 'c2', title: 'Two' }, { id: 'c3', title: 'Three' }];

// A signed-in page in English on the chat screen, the second of three conversations open.
function openChat(state = {}) {
  ({ socket, ...page } = startChatPage(
    { conversations: CONVERSATIONS, currentConversationId: 'c2', ...state },
    { storage: { nm_lang: 'en' } },
  ));
  socket.sent.length = 0;
}

afterEach(() => endTestPage());

const state = () => page.store.state;
const ctrl = (key, options = {}) => pressKey(document.activeElement ?? document.body, key, { ctrlKey: true, ...options });
const historyAskedFor = () => socket.sentOfType('convo_history').map((message) => message.conversationId);
const sendNativeEvent = (detail) =>
  document.dispatchEvent(new CustomEvent('nomari-bridge:event', { detail: JSON.stringify(detail) }));

describe('shortcut keys', () => {
  it.each([
    ['new chat', 'n', {}, () => {
      expect(state().currentConversationId).toBe('');
      expect(document.activeElement).toBe($('#inp'));
    }],
    ['previous conversation', 'PageUp', {}, () => expect(historyAskedFor()).toEqual(['c1'])],
    ['next conversation', 'PageDown', {}, () => expect(historyAskedFor()).toEqual(['c3'])],
    ['the message field', 'l', {}, () => expect(document.activeElement).toBe($('#inp'))],
    ['settings', ',', {}, () => expect(state().overlay).toBe('settings')],
    ['larger text with +', '+', { shiftKey: true }, () => expect(state().fontScale).toBe('1.15')],
    ['larger text with =', '=', {}, () => expect(state().fontScale).toBe('1.15')],
    ['smaller text', '-', {}, () => expect(state().fontScale).toBe('0.9')],
    ['the shortcuts', '?', { shiftKey: true }, () => expect(state().overlay).toBe('shortcuts')],
  ])('%s (Ctrl+%s) acts and keeps its key', (_name, key, options, check) => {
    openChat();
    $('#sbtoggle').focus();
    const event = ctrl(key, options);
    expect(event.defaultPrevented).toBe(true);
    check();
  });

  it('resets the text size with Ctrl+0, and the size stays within the offered steps', () => {
    openChat();
    for (const key of ['=', '=', '=']) ctrl(key);
    expect(state().fontScale).toBe('1.15');
    expect(localStorage.getItem('nm_set_font')).toBe('1.15');
    ctrl('0');
    expect(state().fontScale).toBe('1');
    for (const key of ['-', '-', '-']) ctrl(key);
    expect(state().fontScale).toBe('0.9');
  });

  it.each([
    ['from the first, previous', 'c1', 'PageUp', []],
    ['from the last, next', 'c3', 'PageDown', []],
    ['from a new chat, next', '', 'PageDown', ['c1']],
    ['from a new chat, previous', '', 'PageUp', ['c3']],
  ])('steps through the list without wrapping: %s', (_name, current, key, asked) => {
    openChat({ currentConversationId: current });
    ctrl(key);
    expect(historyAskedFor()).toEqual(asked);
  });

  it('finds through the handler it is given, and leaves Ctrl+F alone without one', () => {
    const store = createStore(initialState({ language: 'en', fontScale: '1', sidebarCollapsed: false, agentSettings: {} }));
    store.update({ screen: { name: 'chat' } });
    const openFind = vi.fn();
    expect(createShortcutActions(store, {}, { openFind }).runShortcut('find')).toBe(true);
    expect(openFind).toHaveBeenCalledTimes(1);
    expect(createShortcutActions(store, {}, {}).runShortcut('find')).toBe(false);
    store.update({ overlay: 'settings' });
    expect(createShortcutActions(store, {}, { openFind }).runShortcut('find')).toBe(false);
    expect(openFind).toHaveBeenCalledTimes(1);
  });
});

describe('keys the composer needs', () => {
  it.each([
    ['Enter', { key: 'Enter' }],
    ['Shift+Enter', { key: 'Enter', shiftKey: true }],
    ...['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown'].map((key) => [key, { key }]),
    ['Ctrl+ArrowUp', { key: 'ArrowUp', ctrlKey: true }],
    ['Ctrl+Shift+ArrowLeft', { key: 'ArrowLeft', ctrlKey: true, shiftKey: true }],
    ['N without Ctrl', { key: 'n' }],
    ['Ctrl+Alt+N (AltGr)', { key: 'n', ctrlKey: true, altKey: true }],
    ['Ctrl+N while composing', { key: 'n', ctrlKey: true, isComposing: true }],
    ['Ctrl+PageDown with the IME key code', { key: 'PageDown', ctrlKey: true, keyCode: 229 }],
    ['a composing Enter', { key: 'Enter', isComposing: true }],
  ])('%s is no shortcut', (_name, { key, ...options }) => {
    expect(shortcutForKey({ key, ...options })).toBeNull();
  });

  it('Enter still sends and Shift+Enter does not, with the shortcuts listening', () => {
    openChat();
    const input = $('#inp');
    input.value = 'hello';
    expect(pressKey(input, 'Enter', { shiftKey: true }).defaultPrevented).toBe(false);
    expect(socket.sentOfType('chat')).toEqual([]);
    expect(pressKey(input, 'Enter').defaultPrevented).toBe(true);
    expect(socket.sentOfType('chat').map((message) => message.text)).toEqual(['hello']);
  });

  it('a key composed by the input method leaves the conversation and the text as they are', () => {
    openChat();
    const input = $('#inp');
    input.value = '한';
    const event = pressKey(input, 'PageDown', { ctrlKey: true, isComposing: true });
    expect(event.defaultPrevented).toBe(false);
    expect(historyAskedFor()).toEqual([]);
    expect(pressKey(input, 'n', { ctrlKey: true, keyCode: 229 }).defaultPrevented).toBe(false);
    expect(state().currentConversationId).toBe('c2');
    expect(input.value).toBe('한');
  });
});

describe('shortcuts over a modal layer', () => {
  it.each([
    ['settings page', (p) => p.actions.openSettings()],
    ['account panel', (p) => p.actions.openAccountPanel()],
    ['creation dialog', (p) => p.actions.openCreateWorkspace()],
  ])('over the %s only the text size acts', (_name, openLayer) => {
    openChat();
    openLayer(page);
    const before = { overlay: state().overlay, dialog: state().dialog };
    for (const [key, options] of [['n', {}], ['PageDown', {}], ['PageUp', {}], ['l', {}], [',', {}], ['?', { shiftKey: true }]]) {
      expect(ctrl(key, options).defaultPrevented).toBe(false);
    }
    expect(historyAskedFor()).toEqual([]);
    expect(state().currentConversationId).toBe('c2');
    expect({ overlay: state().overlay, dialog: state().dialog }).toEqual(before);
    expect(ctrl('=').defaultPrevented).toBe(true);
    expect(state().fontScale).toBe('1.15');
  });

  it('on the sign-in screen only the text size and the shortcuts act', () => {
    page = startTestPage({ storage: { nm_lang: 'en' } });
    page.store.update({ screen: { name: 'login' } });
    expect(ctrl('n').defaultPrevented).toBe(false);
    expect(ctrl(',').defaultPrevented).toBe(false);
    expect(ctrl('-').defaultPrevented).toBe(true);
    expect(page.store.state.fontScale).toBe('0.9');
    expect(ctrl('?', { shiftKey: true }).defaultPrevented).toBe(true);
    expect(page.store.state.overlay).toBe('shortcuts');
  });
});

describe('the shortcuts overlay', () => {
  it('lists every shortcut with its keys, keeps Tab inside, and Escape gives the focus back', () => {
    openChat();
    const input = $('#inp');
    input.focus();
    ctrl('?', { shiftKey: true });
    const overlay = $('.shortcuts-backdrop');
    expect(overlay.querySelector('[role="dialog"]').getAttribute('aria-modal')).toBe('true');
    expect([...overlay.querySelectorAll('.shortcuts-row')].map((row) => row.dataset.shortcut))
      .toEqual(SHORTCUTS.map((shortcut) => shortcut.id));
    expect(overlay.querySelector('[data-shortcut="text-larger"] dd').textContent.replace(/\s+/g, ' ').trim())
      .toBe('Ctrl++ or Ctrl+=');
    expect($('.shell').closest('[inert]')).not.toBeNull();
    expect(document.activeElement).toBe($('#shortcuts-close'));
    expect(pressKey(document.activeElement, 'Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe($('#shortcuts-close'));
    // A second Ctrl+? over it does not stack another.
    ctrl('?', { shiftKey: true });
    expect(document.querySelectorAll('.shortcuts-backdrop')).toHaveLength(1);

    pressKey(document.activeElement, 'Escape');
    expect($('.shortcuts-backdrop')).toBeNull();
    expect(state().overlay).toBeNull();
    expect(document.activeElement).toBe(input);
    expect($('.shell').closest('[inert]')).toBeNull();
  });

  it('closes with its button, and follows the language', () => {
    openChat();
    page.actions.changeLanguage('ko');
    ctrl('?', { shiftKey: true });
    expect($('#shortcuts-title').textContent).toBe('키보드 단축키');
    $('#shortcuts-close').click();
    expect(state().overlay).toBeNull();
  });
});

describe('the native menu', () => {
  it('runs a chosen shortcut as its keys do, and ignores anything else', () => {
    openChat();
    sendNativeEvent({ name: 'shortcut', id: 'next-conversation' });
    expect(historyAskedFor()).toEqual(['c3']);
    for (const id of ['toString', '__proto__', 'quit', 42, null]) sendNativeEvent({ name: 'shortcut', id });
    sendNativeEvent({ name: 'shortcut' });
    expect(historyAskedFor()).toEqual(['c3']);
    sendNativeEvent({ name: 'shortcut', id: 'settings' });
    expect(state().overlay).toBe('settings');
  });
});
