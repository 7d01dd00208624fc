import { afterEach, describe, expect, it } from 'vitest';
import { textFor } from '../../../src/text/i18n.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../support/page.js';

let page;
let socket;

// A signed-in page in Korean on the chat screen, with `storage` left by an earlier run.
function openChat(storage = {}) {
  ({ socket, ...page } = startChatPage({ orgId: 'w-1' }, { storage: { nm_lang: 'ko', ...storage } }));
  socket.sent.length = 0;
}

const openSettingsPage = () => page.actions.openSettings();

afterEach(() => endTestPage());

function switches() {
  return [$('#set-autonomous').checked, $('#set-autoapprove').checked];
}

function markedSizes() {
  return $$('.settings-seg-item[data-font].on').map((button) => button.dataset.font);
}

function languageMarks() {
  return $$('.settings-lang').map((row) => [
    row.dataset.lang,
    row.querySelector('span').style.fontWeight,
    Boolean(row.querySelector('.check-icon')),
  ]);
}

describe('settings page', () => {
  it.each([
    [{}, [true, false]],
    [{ nm_set_autonomous: '0', nm_set_autoApprove: '1' }, [false, true]],
    [{ nm_set_autonomous: 'yes', nm_set_autoApprove: 'true' }, [false, false]],
  ])('shows the switches from storage %o', (stored, expected) => {
    openChat(stored);
    openSettingsPage();
    expect(switches()).toEqual(expected);
  });

  it.each([
    [null, ['1']],
    ['0.9', ['0.9']],
    ['1.15', ['1.15']],
    ['1.005', ['1']],
    ['1.05', []],
    ['abc', ['1']],
  ])('marks the size for a stored scale of %s', (stored, marked) => {
    openChat(stored === null ? {} : { nm_set_font: stored });
    openSettingsPage();
    expect(markedSizes()).toEqual(marked);
  });

  it('lists the six languages under their own names, the current one bold and checked', () => {
    openChat();
    openSettingsPage();
    expect($$('.settings-lang').map((row) => row.textContent)).toEqual([
      '한국어', 'English', '日本語', 'Tiếng Việt', 'ภาษาไทย', 'Bahasa Indonesia',
    ]);
    expect($$('.settings-lang.divided')).toHaveLength(5);
    expect(languageMarks()[0]).toEqual(['ko', '800', true]);
    expect(languageMarks().slice(1).every(([, weight, check]) => weight === '' && !check)).toBe(true);
  });

  it('sends a switch change on an open connection and stores it', () => {
    openChat();
    openSettingsPage();
    $('#set-autonomous').click();
    $('#set-autoapprove').click();
    expect(localStorage.getItem('nm_set_autonomous')).toBe('0');
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('1');
    expect(socket.sent).toEqual([
      { type: 'set_autonomous', value: false, orgId: 'w-1' },
      { type: 'set_auto_approve', value: true, orgId: 'w-1' },
    ]);
  });

  it('only stores a switch change while disconnected; reopening shows it', () => {
    openChat();
    socket.readyState = 3;
    openSettingsPage();
    $('#set-autoapprove').closest('.settings-toggle-row').querySelector('.settings-row-title').click();
    expect(socket.sent).toEqual([]);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('1');
    pressKey(document, 'Escape');
    openSettingsPage();
    expect(switches()).toEqual([true, true]);
  });

  it('re-translates on a language click and moves the marks; the current language changes nothing', () => {
    openChat();
    openSettingsPage();
    page.store.update({ step: 'working' });
    $('.settings-lang[data-lang="ko"]').click();
    expect($('#step').textContent).toBe('working');
    $('.settings-lang[data-lang="ja"]').click();
    expect(document.documentElement.lang).toBe('ja');
    expect($('.settings-title').textContent).toBe('設定');
    expect($('.settings-seg-item[data-font="1.15"]').textContent).toBe('大');
    expect($('#settings-back').title).toBe('戻る');
    expect($$('.settings-lang')[2].textContent).toBe('日本語');
    expect(languageMarks().filter(([, weight]) => weight === '800')).toEqual([['ja', '800', true]]);
    expect(languageMarks().filter(([, , check]) => check)).toHaveLength(1);
    expect($('#step').textContent).toBe('');
  });

  it('stores a picked size and rescales the page at once', () => {
    openChat();
    openSettingsPage();
    $('.settings-seg-item[data-font="1.15"]').click();
    expect(localStorage.getItem('nm_set_font')).toBe('1.15');
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe('1.15');
    expect(markedSizes()).toEqual(['1.15']);
    $('.settings-seg-item[data-font="0.9"]').click();
    expect(localStorage.getItem('nm_set_font')).toBe('0.9');
    pressKey(document, 'Escape');
    openSettingsPage();
    expect(markedSizes()).toEqual(['0.9']);
  });

  it('moves the switches when org_settings arrives while open', () => {
    openChat();
    openSettingsPage();
    socket.deliver({ type: 'org_settings', autonomous: false, autoApprove: true });
    expect(switches()).toEqual([false, true]);
    expect(socket.sent).toEqual([]);
  });

  it('closes with the back button or Escape, once', () => {
    openChat();
    openSettingsPage();
    openSettingsPage();
    expect($$('.settings-page')).toHaveLength(1);
    $('#settings-back').click();
    expect($('.settings-page')).toBeNull();
    openSettingsPage();
    pressKey(document, 'Escape');
    expect($('.settings-page')).toBeNull();
    pressKey(document, 'Escape');
    expect($('.shell')).not.toBeNull();
  });

  it('opens from the account panel, which starts closing', () => {
    openChat();
    $('.sb-account').click();
    $('[data-act="settings"]').click();
    expect($('.settings-page')).not.toBeNull();
    expect($('.acct-backdrop').dataset.closing).toBe('1');
    expect(textFor('ko', 'settings')).toBe($('.settings-title').textContent);
  });
});
