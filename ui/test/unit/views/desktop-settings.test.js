import { afterEach, describe, expect, it } from 'vitest';
import { refuse } from '../../support/native-stand-in.js';
import { $, endTestPage, startChatPage } from '../../support/page.js';
import { bootPage } from '../../../src/main.js';

let page;

// A signed-in page in English on the chat screen; `native` answers commands.
function openChat({ storage = {}, native = {} } = {}) {
  ({ ...page } = startChatPage({}, { storage: { nm_lang: 'en', ...storage }, native }));
}

afterEach(() => endTestPage());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const callsOf = (cmd) => page.native.callsOf(cmd);

function flip(id) {
  const control = $(id);
  control.checked = !control.checked;
  control.dispatchEvent(new Event('change', { bubbles: true }));
}

describe('spell checking', () => {
  it('is on by default and the composer asks for it', () => {
    openChat();
    page.actions.openSettings();
    expect($('#set-spell-check').checked).toBe(true);
    expect($('#inp').getAttribute('spellcheck')).toBe('true');
  });

  it('turned off and on, is kept and told to the native side each time', async () => {
    openChat({ native: { spell_checking_set: () => null, autostart_get: () => false } });
    page.actions.openSettings();
    flip('#set-spell-check');
    expect(localStorage.getItem('nm_set_spellCheck')).toBe('0');
    flip('#set-spell-check');
    await settle();
    expect(callsOf('spell_checking_set')).toEqual([{ enabled: false }, { enabled: true }]);
    expect(localStorage.getItem('nm_set_spellCheck')).toBe('1');
  });

  it.each([
    ['0', [{ enabled: false }]],
    ['1', []],
    [null, []],
  ])('stored as %s, is told at start only when off', async (stored, told) => {
    openChat({ storage: stored === null ? {} : { nm_set_spellCheck: stored }, native: { spell_checking_set: () => null } });
    page.native.on('session_token_get', () => null);
    await bootPage(page);
    expect(callsOf('spell_checking_set')).toEqual(told);
  });
});

describe('start at login', () => {
  it('shows the entry on disk as read when the page opens, and writes it through the native side', async () => {
    let entry = true;
    openChat({
      native: {
        autostart_get: () => entry,
        autostart_set: ({ enabled }) => {
          entry = enabled;
          return entry;
        },
      },
    });
    page.actions.openSettings();
    await settle();
    expect($('#set-start-at-login').checked).toBe(true);
    expect($('#set-start-at-login').disabled).toBe(false);
    flip('#set-start-at-login');
    await settle();
    expect(callsOf('autostart_set')).toEqual([{ enabled: false }]);
    expect(entry).toBe(false);
    expect(page.store.state.startAtLogin).toBe(false);

    // Changed outside the program meanwhile: the next opening shows it.
    page.actions.closeOverlay('settings');
    entry = true;
    page.actions.openSettings();
    await settle();
    expect($('#set-start-at-login').checked).toBe(true);
  });

  it('a refused write shows the entry as it still is', async () => {
    openChat({ native: { autostart_get: () => false, autostart_set: refuse('could not write the autostart entry') } });
    page.actions.openSettings();
    await settle();
    flip('#set-start-at-login');
    await settle();
    expect($('#set-start-at-login').checked).toBe(false);
  });

  it('without a native side to ask, the switch is off and cannot be used', async () => {
    openChat();
    page.actions.openSettings();
    await settle();
    expect($('#set-start-at-login').disabled).toBe(true);
    expect($('#set-start-at-login').checked).toBe(false);
  });
});
