import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../src/bridge.js', () => ({ invoke: (...args) => invoke(...args) }));

const {
  applyAccountSettings,
  currentWorkspace,
  escapeHtml,
  newMessageId,
  openInBrowser,
  readFlag,
  readFontScale,
  session,
  workspaceDisplayName,
  writeFlag,
} = await import('../src/state.js');

beforeEach(() => {
  localStorage.clear();
  invoke.mockReset();
});

describe('session record', () => {
  it('starts with the documented initial values, fields in order', () => {
    expect(Object.keys(session)).toEqual([
      'socket', 'orgId', 'jwt', 'currentConversationId', 'requestedConversationId', 'wsName',
      'user', 'workspaces', 'desktopOnline', 'launcherVersion', 'conversations', 'streams',
    ]);
    expect(session).toMatchObject({
      socket: null, orgId: '', jwt: '', currentConversationId: '', requestedConversationId: '',
      wsName: 'nomari', user: { name: '', email: '' }, workspaces: [], desktopOnline: false,
      launcherVersion: null, conversations: [],
    });
    expect(session.streams.size).toBe(0);
  });
});

describe('flags', () => {
  it.each([
    [null, true, true],
    [null, false, false],
    ['1', false, true],
    ['0', true, false],
    ['true', true, false],
    ['', true, false],
  ])('stored %j with default %j reads %j', (stored, fallback, expected) => {
    if (stored !== null) localStorage.setItem('nm_set_autonomous', stored);
    expect(readFlag('autonomous', fallback)).toBe(expected);
  });

  it('writes "1" and "0" under the settings prefix', () => {
    writeFlag('autoApprove', true);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('1');
    writeFlag('autoApprove', false);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('0');
  });
});

describe('readFontScale', () => {
  it.each([
    [null, 1], ['', 1], ['0.9', 0.9], ['1.15', 1.15], ['big', 1], ['0', 1],
  ])('stored %j gives %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem('nm_set_font', stored);
    expect(readFontScale()).toBe(expected);
  });
});

describe('applyAccountSettings', () => {
  it.each([
    ['missing settings', undefined, { autonomous: 'keep', autoApprove: 'keep' }],
    ['both booleans', { autonomous: false, autoApprove: true }, { autonomous: '0', autoApprove: '1' }],
    ['wrong types are skipped', { autonomous: 'yes', autoApprove: 1 }, { autonomous: 'keep', autoApprove: 'keep' }],
    ['one boolean', { autoApprove: false }, { autonomous: 'keep', autoApprove: '0' }],
  ])('%s', (_name, settings, expected) => {
    localStorage.setItem('nm_set_autonomous', 'keep');
    localStorage.setItem('nm_set_autoApprove', 'keep');
    applyAccountSettings(settings);
    expect(localStorage.getItem('nm_set_autonomous')).toBe(expected.autonomous);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe(expected.autoApprove);
  });
});

describe('workspaceDisplayName', () => {
  it.each([
    ['디자인의 워크스페이스', '디자인'],
    ['디자인 의 팀', '디자인'],
    ['마케팅의회사  ', '마케팅'],
    ['개발의 조직', '개발'],
    ['  Design  ', 'Design'],
    ['의 워크스페이스', '의 워크스페이스'],
    ['팀의 팀의 팀', '팀의 팀'],
    ['디자인의 파트', '디자인의 파트'],
  ])('%j → %j', (name, expected) => {
    expect(workspaceDisplayName(name)).toBe(expected);
  });
});

describe('small helpers', () => {
  it('escapeHtml escapes double quotes but not single ones', () => {
    expect(escapeHtml(`<a href="x" title='y'>&amp;</a>`))
      .toBe(`&lt;a href=&quot;x&quot; title='y'&gt;&amp;amp;&lt;/a&gt;`);
  });

  it('newMessageId is c-, the time in base 36 and four random digits', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.123456789).mockReturnValueOnce(0.5);
    const time = (1700000000000).toString(36);
    expect(newMessageId()).toBe(`c-${time}${(0.123456789).toString(36).slice(2, 6)}`);
    expect(newMessageId()).toBe(`c-${time}i`);
    vi.restoreAllMocks();
  });

  it('currentWorkspace finds the entry of orgId', () => {
    session.workspaces = [{ id: 'a' }, { id: 'b', name: 'B' }];
    session.orgId = 'b';
    expect(currentWorkspace()).toEqual({ id: 'b', name: 'B' });
    session.orgId = 'z';
    expect(currentWorkspace()).toBeNull();
    session.workspaces = [];
    session.orgId = '';
  });

  it('openInBrowser asks the native side and swallows a refusal', async () => {
    invoke.mockRejectedValue('no browser');
    openInBrowser('https://example.test/?a=1');
    expect(invoke).toHaveBeenCalledWith('open_external', { url: 'https://example.test/?a=1' });
    await Promise.resolve();
  });
});
