import { afterEach, describe, expect, it } from 'vitest';
import { chooseLanguage, textFor } from '../../../src/text/i18n.js';
import { TEXT_TABLE } from '../../../src/text/text-table.js';
import { $, endTestPage, startChatPage, startTestPage } from '../../support/page.js';

afterEach(() => endTestPage());

describe('text table', () => {
  it('has 93 keys, each in all six languages', () => {
    expect(Object.keys(TEXT_TABLE)).toHaveLength(93);
    for (const texts of Object.values(TEXT_TABLE)) {
      expect(Object.keys(texts)).toEqual(['ko', 'en', 'ja', 'vi', 'th', 'id']);
    }
  });

  it('uses the single-character ellipsis', () => {
    expect(TEXT_TABLE.processing.en).toBe('Processing\u2026');
    expect(JSON.stringify(TEXT_TABLE)).not.toContain('...');
  });
});

describe('textFor', () => {
  it.each([
    ['en', 'launcherVersion', { v: '1.2.3' }, 'Launcher v1.2.3'],
    ['en', 'askAnything', { name: 'A$&b$1{name}' }, 'Ask the A$&b$1{name} agent anything.'],
    ['en', 'askAnything', { name: "$'" }, "Ask the $' agent anything."],
    ['ko', 'oauthSoon', { p: 'Apple' }, 'Apple 로그인은 준비 중입니다. Google 로 계속하세요.'],
    ['en', 'askAnything', {}, 'Ask the {name} agent anything.'],
    ['en', 'askAnything', { other: 'x' }, 'Ask the {name} agent anything.'],
    ['th', 'processing', undefined, 'กำลังประมวลผล…'],
    ['vi', 'loginTerms', undefined, 'Khi tiếp tục, bạn đồng ý với Điều khoản dịch vụ và Chính sách bảo mật.'],
  ])('%s %s %j', (language, key, values, expected) => {
    expect(textFor(language, key, values)).toBe(expected);
  });

  it('falls back to Korean for a language the table lacks', () => {
    expect(textFor('fr', 'logout')).toBe('로그아웃');
  });
});

describe('language choice', () => {
  it.each([
    [null, 'ko-KR', 'ko'],
    [null, 'id-ID', 'id'],
    [null, 'en-US', 'en'],
    [null, 'JA', 'ja'],
    [null, 'fr-FR', 'ko'],
    [null, 'pt-BR', 'ko'],
    [null, undefined, 'ko'],
    ['th', 'en-US', 'th'],
    ['fr', 'vi-VN', 'vi'],
    ['EN', 'id', 'id'],
  ])('stored %j, browser %j → %s', (stored, browser, expected) => {
    expect(chooseLanguage(stored, browser)).toBe(expected);
  });

  it('the page takes the stored key and the browser, and sets the document language and the stored key', () => {
    const page = startTestPage({ storage: { nm_lang: 'fr' }, language: 'vi-VN' });
    expect(page.store.state.language).toBe('vi');
    expect(document.documentElement.lang).toBe('vi');
    expect(localStorage.getItem('nm_lang')).toBe('vi');
  });
});

describe('changing the language', () => {
  function chatOnScreen() {
    const page = startChatPage({ wsName: 'Design', conversations: [{ id: 'c1', title: ' ' }] }, { storage: { nm_lang: 'ko' } });
    page.store.update({ step: '처리 중…' });
    return page;
  }

  it('keeps everything when the language is already in use', () => {
    const page = chatOnScreen();
    page.actions.changeLanguage('ko');
    expect($('#step').textContent).toBe('처리 중…');
    expect(localStorage.getItem('nm_lang')).toBe('ko');
  });

  it('re-translates texts, placeholders, titles, the list and open overlays, and clears the step line', () => {
    const page = chatOnScreen();
    page.actions.openAccountPanel();
    expect($('[data-act="logout"]').textContent).toBe('로그아웃');

    page.actions.changeLanguage('en');

    expect($('[data-i18n="newChat"]').textContent).toBe('New chat');
    expect($('#inp').placeholder).toBe('Message the agent…');
    expect($('#send').title).toBe('Send');
    expect($('.empty-desc').textContent).toBe('Ask the Design agent anything.');
    expect($('.sb-row').textContent).toBe('New chat');
    expect($('#step').textContent).toBe('');
    expect($('[data-act="logout"]').textContent).toBe('Log out');
    expect(document.documentElement.lang).toBe('en');
    expect(localStorage.getItem('nm_lang')).toBe('en');
  });

  it('moves the settings page’s mark to the new language', () => {
    const page = chatOnScreen();
    page.actions.openSettings();
    page.actions.changeLanguage('ja');
    const marked = [...document.querySelectorAll('.settings-lang')].filter((row) => row.querySelector('.check-icon'));
    expect(marked.map((row) => row.dataset.lang)).toEqual(['ja']);
    expect($('.settings-title').textContent).toBe(textFor('ja', 'settings'));
  });
});
