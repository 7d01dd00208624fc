import { beforeEach, describe, expect, it, vi } from 'vitest';

const renderAccountPanel = vi.fn();
const markSelectedLanguage = vi.fn();
vi.mock('../src/account-panel.js', () => ({
  renderAccountPanel: () => renderAccountPanel(),
  openAccountPanel: () => {},
}));
vi.mock('../src/settings-page.js', () => ({ markSelectedLanguage: (page) => markSelectedLanguage(page) }));

const i18n = await import('../src/i18n.js');
const { TEXT_TABLE } = await import('../src/text-table.js');
const { session } = await import('../src/state.js');
const { renderChatShell, setStep } = await import('../src/chat.js');

const { applyLanguage, changeLanguage, chooseLanguage, textFor, translate } = i18n;

beforeEach(() => {
  localStorage.clear();
  document.getElementById('app')?.remove();
  document.body.innerHTML = '<div id="app"></div>';
  applyLanguage('ko');
  renderAccountPanel.mockClear();
  markSelectedLanguage.mockClear();
});

describe('text table', () => {
  it('has 52 keys, each in all six languages', () => {
    expect(Object.keys(TEXT_TABLE)).toHaveLength(52);
    for (const texts of Object.values(TEXT_TABLE)) {
      expect(Object.keys(texts)).toEqual(['ko', 'en', 'ja', 'vi', 'th', 'id']);
    }
  });

  it('uses the single-character ellipsis', () => {
    expect(TEXT_TABLE.processing.en).toBe('Processing\u2026');
    expect(JSON.stringify(TEXT_TABLE)).not.toContain('...');
  });
});

describe('translate', () => {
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

  it('follows the current language', () => {
    applyLanguage('ja');
    expect(translate('sendTitle')).toBe('送信');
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

  it('pickLanguage reads the stored key and the browser', () => {
    localStorage.setItem('nm_lang', 'fr');
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('vi-VN');
    expect(i18n.pickLanguage()).toBe('vi');
    vi.restoreAllMocks();
  });

  it('applyLanguage sets the variable, the document language and the stored key', () => {
    applyLanguage('th');
    expect(i18n.currentLanguage).toBe('th');
    expect(document.documentElement.lang).toBe('th');
    expect(localStorage.getItem('nm_lang')).toBe('th');
  });
});

describe('changeLanguage', () => {
  function chatOnScreen() {
    session.wsName = 'Design';
    session.conversations = [{ id: 'c1', title: ' ' }];
    renderChatShell();
    setStep('처리 중…');
  }

  it('keeps everything when the language is already in use', () => {
    chatOnScreen();
    changeLanguage('ko');
    expect(document.getElementById('step').textContent).toBe('처리 중…');
    expect(localStorage.getItem('nm_lang')).toBe('ko');
  });

  it('re-translates texts, placeholders, titles and the list, and clears the step line', () => {
    chatOnScreen();
    const overlay = document.createElement('div');
    overlay.className = 'acct-backdrop';
    const settingsPage = document.createElement('div');
    settingsPage.className = 'settings-page';
    document.getElementById('app').append(overlay, settingsPage);

    changeLanguage('en');

    expect(document.querySelector('[data-i18n="newChat"]').textContent).toBe('New chat');
    expect(document.getElementById('inp').placeholder).toBe('Message the agent…');
    expect(document.getElementById('send').title).toBe('Send');
    expect(document.querySelector('.empty-desc').textContent).toBe('Ask the Design agent anything.');
    expect(document.querySelector('.sb-row').textContent).toBe('New chat');
    expect(document.getElementById('step').textContent).toBe('');
    expect(renderAccountPanel).toHaveBeenCalledOnce();
    expect(markSelectedLanguage).toHaveBeenCalledWith(settingsPage);
    expect(localStorage.getItem('nm_lang')).toBe('en');
  });

  it('leaves closed overlays alone', () => {
    chatOnScreen();
    changeLanguage('en');
    expect(renderAccountPanel).not.toHaveBeenCalled();
    expect(markSelectedLanguage).not.toHaveBeenCalled();
  });
});
