import { afterEach, describe, expect, it } from 'vitest';
import { $, $$, endTestPage, startChatPage, startTestPage } from '../../support/page.js';
import { deferred, refuse, settle } from '../../support/native-stand-in.js';

afterEach(() => endTestPage());

const root = document.documentElement;
const shown = () => [root.getAttribute('data-color-scheme'), root.hasAttribute('data-color-scheme-pending')];
const tellPage = (detail) =>
  document.dispatchEvent(new CustomEvent('nomari-bridge:event', { detail: JSON.stringify(detail) }));

describe('the style the page shows', () => {
  it.each([
    // setting, the desktop's scheme, shown, still waiting for the desktop
    ['system', null, 'light', true],
    ['system', 'dark', 'dark', false],
    ['system', 'light', 'light', false],
    ['light', 'dark', 'light', false],
    ['light', null, 'light', false],
    ['dark', 'light', 'dark', false],
    ['dark', null, 'dark', false],
  ])('setting %s with the desktop at %s shows %s (pending: %s)', (setting, system, scheme, pending) => {
    const page = startTestPage({ native: { get_color_scheme: () => new Promise(() => {}) } });
    page.store.update({ colorSchemeSetting: setting, systemColorScheme: system });
    expect(shown()).toEqual([scheme, pending]);
  });

  it.each([
    [{}, 'system'],
    [{ nm_set_colorScheme: 'dark' }, 'dark'],
    [{ nm_set_colorScheme: 'light' }, 'light'],
    [{ nm_set_colorScheme: 'sepia' }, 'system'],
  ])('reads the stored setting %o as %s', (storage, setting) => {
    const page = startTestPage({ storage });
    expect(page.store.state.colorSchemeSetting).toBe(setting);
  });

  it('leaves the root element alone while a reply streams in', async () => {
    const { socket } = startChatPage({ conversations: [{ id: 'cv-1', title: 'Trip' }], currentConversationId: 'cv-1' });
    await settle();
    const written = [];
    const writes = new MutationObserver((records) => written.push(...records.map((record) => record.attributeName)));
    writes.observe(root, { attributes: true });
    for (const delta of ['# Plan\n', 'Fly on ', 'Monday.\n']) {
      socket.deliver({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', delta, done: false });
    }
    socket.deliver({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', done: true });
    await settle();
    writes.disconnect();
    expect($$('.msg.bot')).toHaveLength(1);
    expect(written).toEqual([]);
  });
});

describe('the desktop scheme', () => {
  it('is asked for as the page is wired, and the answer is shown', async () => {
    const page = startTestPage({ native: { get_color_scheme: () => 'dark' } });
    expect(page.native.commandNames()).toEqual(['get_color_scheme']);
    await page.systemColorSchemeKnown;
    expect(shown()).toEqual(['dark', false]);
  });

  it('follows each announced change', async () => {
    const page = startTestPage({ native: { get_color_scheme: () => 'light' } });
    await page.systemColorSchemeKnown;
    tellPage({ name: 'color-scheme', scheme: 'dark' });
    expect(shown()).toEqual(['dark', false]);
    tellPage({ name: 'color-scheme', scheme: 'light' });
    expect(shown()).toEqual(['light', false]);
  });

  it('drops an answer that arrives after a change was announced', async () => {
    const answer = deferred();
    const page = startTestPage({ native: { get_color_scheme: () => answer.promise } });
    tellPage({ name: 'color-scheme', scheme: 'dark' });
    answer.resolve('light');
    await page.systemColorSchemeKnown;
    expect(shown()).toEqual(['dark', false]);
  });

  it.each([
    ['a refusal', refuse('unknown command: get_color_scheme')],
    ['an answer that is no scheme', () => 'purple'],
  ])('takes the engine\'s scheme after %s', async (_, handler) => {
    const page = startTestPage({ native: { get_color_scheme: handler } });
    await page.systemColorSchemeKnown;
    // jsdom's engine has no dark preference.
    expect(shown()).toEqual(['light', false]);
  });

  it.each([
    [{ name: 'color-scheme', scheme: 'purple' }],
    [{ name: 'color-scheme' }],
    [{ name: 'network', scheme: 'light', available: true }],
  ])('ignores the event %o', async (detail) => {
    const page = startTestPage({ native: { get_color_scheme: () => 'dark' } });
    await page.systemColorSchemeKnown;
    tellPage(detail);
    expect(shown()).toEqual(['dark', false]);
  });
});

describe('the style setting', () => {
  const schemeButtons = () => $$('.settings-seg-item[data-scheme]');
  const pressed = () => schemeButtons().map((button) => [button.dataset.scheme, button.getAttribute('aria-pressed')]);

  async function openSettings(storage = {}) {
    const page = startChatPage({}, { storage: { nm_lang: 'en', ...storage }, native: { get_color_scheme: () => 'dark' } });
    await page.systemColorSchemeKnown;
    page.actions.openSettings();
    return page;
  }

  it('offers System, Light and Dark with System pressed by default', async () => {
    await openSettings();
    expect(schemeButtons().map((button) => button.textContent)).toEqual(['System', 'Light', 'Dark']);
    expect(pressed()).toEqual([['system', 'true'], ['light', 'false'], ['dark', 'false']]);
    expect($$('.settings-seg-item[data-scheme].on').map((button) => button.dataset.scheme)).toEqual(['system']);
  });

  it('Light overrides a dark desktop, is stored, and survives reopening', async () => {
    const page = await openSettings();
    expect(shown()).toEqual(['dark', false]);
    $('.settings-seg-item[data-scheme="light"]').click();
    expect(shown()).toEqual(['light', false]);
    expect(localStorage.getItem('nm_set_colorScheme')).toBe('light');
    expect(pressed()).toEqual([['system', 'false'], ['light', 'true'], ['dark', 'false']]);
    // The size buttons keep their own mark.
    expect($$('.settings-seg-item[data-font].on').map((button) => button.dataset.font)).toEqual(['1']);
    tellPage({ name: 'color-scheme', scheme: 'dark' });
    expect(shown()).toEqual(['light', false]);

    page.actions.closeOverlay('settings');
    page.actions.openSettings();
    expect(pressed()).toEqual([['system', 'false'], ['light', 'true'], ['dark', 'false']]);
    $('.settings-seg-item[data-scheme="system"]').click();
    expect(shown()).toEqual(['dark', false]);
    expect(localStorage.getItem('nm_set_colorScheme')).toBe('system');
  });

  it('is translated with the rest of the page', async () => {
    const page = await openSettings();
    page.actions.changeLanguage('ko');
    await settle();
    expect(schemeButtons().map((button) => button.textContent)).toEqual(['시스템', '라이트', '다크']);
    expect($('[data-i18n="colorScheme"]').textContent).toBe('화면 스타일');
  });
});
