import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bootPage } from '../../src/main.js';
import { checkForUpdate } from '../../src/platform/self-update.js';
import { FakeSocket } from '../support/fake-socket.js';
import { installNativeStandIn, refuse, settle } from '../support/native-stand-in.js';
import { endTestPage, startTestPage } from '../support/page.js';

// What an earlier run left, set before each start: web storage (`nm_jwt`
// goes to the credential store), a token an older version left in web
// storage, whether the credential store answers, and the native answers.
let stored;
let legacyToken;
let storeAvailable;
let handlers;
let browserLanguage;
let page;
let tokenStore;

const ACCOUNT = {
  name: 'Kim',
  email: 'kim@example.test',
  wsName: 'Design',
  activeWorkspaceId: 'w2',
  workspaces: [{ id: 'w1', name: 'One' }, { id: 'w2', name: 'Two' }],
  settings: { autonomous: false, autoApprove: true },
};

// Stores a session as this version keeps it: the token in the credential
// store, everything else in web storage.
function store(entries) {
  Object.assign(stored, entries);
}

// Starts the page as the program does, on what the test set up.
function boot() {
  page = startTestPage({ storage: stored, language: browserLanguage });
  tokenStore = page.native.tokenStore;
  tokenStore.available = storeAvailable;
  if (legacyToken !== null) localStorage.setItem('nm_jwt', legacyToken);
  for (const [cmd, handler] of Object.entries(handlers)) page.native.on(cmd, handler);
  return bootPage(page);
}

const calls = () => page.native.calls.map(({ cmd, args }) => [cmd, args]);
const commandNames = () => page.native.commandNames();
const state = () => page.store.state;

const storedKeys = () => Object.keys({ ...localStorage }).sort();
const serviceCalls = (command) =>
  !command.startsWith('updater.') && !command.startsWith('session_token_') && command !== 'get_color_scheme';
const restoreCalls = () => calls().filter(([command]) => serviceCalls(command));

beforeEach(() => {
  stored = {};
  legacyToken = null;
  storeAvailable = true;
  browserLanguage = undefined;
  // The update check never answers unless a test says otherwise: the
  // restore must not wait for it.
  handlers = { 'updater.check': () => new Promise(() => {}) };
});

afterEach(() => endTestPage());

describe('boot', () => {
  it('a first start shows the sign-in screen and stores the language', async () => {
    browserLanguage = 'ja-JP';
    await boot();
    expect(document.querySelector('.login')).not.toBeNull();
    expect(document.getElementById('msg').textContent).toBe('');
    expect(localStorage.getItem('nm_lang')).toBe('ja');
    expect(document.documentElement.lang).toBe('ja');
    expect(document.querySelector('[data-i18n="loginGoogle"]').textContent).toBe('Googleで続ける');
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe('1');
    expect(commandNames()).toEqual(['get_color_scheme', 'updater.check', 'session_token_get']);
  });

  it.each([
    ['th', 'en-US', 'th'],
    ['fr', 'id-ID', 'id'],
  ])('stored language %j with browser %j starts in %s', async (stored, browser, expected) => {
    store({ nm_lang: stored });
    browserLanguage = browser;
    await boot();
    expect(localStorage.getItem('nm_lang')).toBe(expected);
  });

  it.each([['1.15', '1.15'], ['abc', 'abc'], ['', '1']])('font scale %j is set as %j', async (stored, expected) => {
    store({ nm_set_font: stored });
    await boot();
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe(expected);
  });
});

describe('restoreSession', () => {
  const SESSION = { nm_jwt: 'J', nm_org: 'w1', nm_ws: 'Stored WS', nm_name: 'Stored', nm_email: 'stored@example.test' };

  it.each([
    ['no token', { nm_org: 'w1', nm_ws: 'x' }],
    ['no workspace id', { nm_jwt: 'J', nm_name: 'x' }],
    ['an empty token', { nm_jwt: '', nm_org: 'w1' }],
  ])('%s: sign-in screen, nothing removed, nothing asked', async (_name, stored) => {
    store(stored);
    await boot();
    expect(document.querySelector('.login')).not.toBeNull();
    expect(storedKeys()).toEqual([...Object.keys(stored).filter((key) => key !== 'nm_jwt'), 'nm_lang'].sort());
    expect(tokenStore.token).toBe(stored.nm_jwt ?? null);
    expect(restoreCalls()).toEqual([]);
  });

  it('a refused worker token removes only the token', async () => {
    store(SESSION);
    handlers.get_worker_token = refuse('expired');
    handlers.get_account = () => ACCOUNT;
    await boot();
    expect(document.querySelector('.login')).not.toBeNull();
    expect(document.getElementById('msg').textContent).toBe('');
    expect(tokenStore.token).toBeNull();
    expect(storedKeys()).toEqual(['nm_email', 'nm_lang', 'nm_name', 'nm_org', 'nm_ws']);
    expect(restoreCalls()).toEqual([['get_worker_token', { jwt: 'J', orgId: 'w1' }]]);
    expect(commandNames().filter((command) => command.startsWith('session_token_')))
      .toEqual(['session_token_get', 'session_token_delete']);
  });

  it('asks for the token first, adopts the account and connects with that token', async () => {
    store(SESSION);
    handlers.get_worker_token = () => 'T1';
    handlers.get_account = () => ACCOUNT;
    await boot();
    expect(restoreCalls()).toEqual([
      ['get_worker_token', { jwt: 'J', orgId: 'w1' }],
      ['get_account', { jwt: 'J' }],
    ]);
    expect(state()).toMatchObject({ orgId: 'w1', jwt: 'J', wsName: 'Design', user: { name: 'Kim', email: 'kim@example.test' } });
    expect(state().workspaces).toEqual(ACCOUNT.workspaces);
    expect({ ...localStorage }).toMatchObject({
      nm_org: 'w1', nm_ws: 'Design', nm_name: 'Kim', nm_email: 'kim@example.test',
      nm_set_autonomous: '0', nm_set_autoApprove: '1',
    });
    expect(FakeSocket.latest().url).toMatch(/token=T1$/);
    expect(document.querySelector('.login')).toBeNull();

    FakeSocket.latest().acceptConnection();
    expect(document.querySelector('.sb-acc-name').textContent).toBe('kim@example.test');
  });

  it.each([
    ['the active workspace', 'w2', 'w2'],
    ['the first workspace when none is active', '', 'w1'],
  ])('a stored id missing from the list becomes %s', async (_name, active, expected) => {
    store({ ...SESSION, nm_org: 'gone' });
    handlers.get_worker_token = () => 'T';
    handlers.get_account = () => ({ ...ACCOUNT, activeWorkspaceId: active });
    await boot();
    expect(state().orgId).toBe(expected);
    expect(localStorage.getItem('nm_org')).toBe(expected);
    expect(calls().find(([command]) => command === 'get_worker_token')[1].orgId).toBe('gone');

    const socket = FakeSocket.latest();
    socket.acceptConnection();
    document.getElementById('inp').value = 'hello';
    document.getElementById('send').click();
    expect(socket.sent.at(-1)).toMatchObject({ type: 'chat', orgId: expected });
  });

  it('an empty workspace list keeps the stored id; missing texts fall back', async () => {
    store(SESSION);
    handlers.get_worker_token = () => 'T';
    handlers.get_account = () => ({ name: '', workspaces: [], activeWorkspaceId: 'other' });
    await boot();
    expect(state().orgId).toBe('w1');
    expect(state().user).toEqual({ name: '', email: '' });
    expect(state().wsName).toBe('nomari');
    expect({ ...localStorage }).toMatchObject({ nm_org: 'w1', nm_ws: 'nomari', nm_name: '', nm_email: '' });
  });

  it.each([
    ['refused', refuse('service down')],
    ['not a record', () => 'oops'],
    ['null', () => null],
  ])('an account that is %s: the stored name, e-mail and workspace name', async (_name, handler) => {
    store(SESSION);
    handlers.get_worker_token = () => 'T';
    handlers.get_account = handler;
    await boot();
    expect(state()).toMatchObject({ orgId: 'w1', wsName: 'Stored WS', user: { name: 'Stored', email: 'stored@example.test' } });
    expect(state().workspaces).toEqual([]);
    expect(storedKeys()).toEqual(['nm_email', 'nm_lang', 'nm_name', 'nm_org', 'nm_ws']);
    expect(tokenStore.token).toBe('J');
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('a connection that fails to open shows the failure text and keeps the session', async () => {
    store({ ...SESSION, nm_lang: 'ko' });
    handlers.get_worker_token = () => 'T';
    handlers.get_account = () => ACCOUNT;
    await boot();
    FakeSocket.latest().close();
    expect(document.getElementById('msg').textContent).toBe('연결에 실패했습니다. 다시 로그인해 주세요.');
    expect(tokenStore.token).toBe('J');
  });
});

describe('the session token in the credential store', () => {
  const WEB_SESSION = { nm_org: 'w1', nm_ws: 'Stored WS', nm_name: 'Stored', nm_email: 'stored@example.test' };

  beforeEach(() => {
    handlers.get_worker_token = () => 'T';
    handlers.get_account = () => ACCOUNT;
  });

  it('is read from the store and never written to web storage', async () => {
    store({ ...WEB_SESSION, nm_jwt: 'J' });
    await boot();
    expect(calls().find(([command]) => command === 'session_token_get')).toEqual(['session_token_get', {}]);
    expect(restoreCalls()[0]).toEqual(['get_worker_token', { jwt: 'J', orgId: 'w1' }]);
    expect(Object.values({ ...localStorage })).not.toContain('J');
  });

  it.each([
    ['a usable store takes it over, then web storage lets it go', true, 'J', null],
    ['without a store it stays where it was and serves this run', false, null, 'J'],
  ])('a token left in web storage: %s', async (_name, available, inStore, inWebStorage) => {
    storeAvailable = available;
    legacyToken = 'J';
    store(WEB_SESSION);
    await boot();
    expect(calls().find(([command]) => command === 'session_token_set')).toEqual(['session_token_set', { token: 'J' }]);
    expect(tokenStore.token).toBe(inStore);
    expect(localStorage.getItem('nm_jwt')).toBe(inWebStorage);
    expect(restoreCalls()[0]).toEqual(['get_worker_token', { jwt: 'J', orgId: 'w1' }]);
    expect(document.getElementById('msg')).toBeNull();
  });

  it('a token left in web storage stays there until the store has answered', async () => {
    let finishSet;
    handlers.session_token_set = ({ token }) => new Promise((resolve) => {
      finishSet = () => {
        tokenStore.token = token;
        resolve(null);
      };
    });
    legacyToken = 'J';
    store(WEB_SESSION);
    const booting = boot();
    await settle();
    expect(localStorage.getItem('nm_jwt')).toBe('J');
    expect(restoreCalls()).toEqual([]);
    finishSet();
    await booting;
    expect(localStorage.getItem('nm_jwt')).toBeNull();
    expect(tokenStore.token).toBe('J');
  });

  it('without a store there is nothing to restore: the sign-in screen, with no message', async () => {
    storeAvailable = false;
    store(WEB_SESSION);
    await boot();
    expect(document.querySelector('.login')).not.toBeNull();
    expect(document.getElementById('msg').textContent).toBe('');
    expect(restoreCalls()).toEqual([]);
    expect(storedKeys()).toEqual([...Object.keys(WEB_SESSION), 'nm_lang'].sort());
  });

  it('a refused worker token also drops a copy web storage still held', async () => {
    storeAvailable = false;
    legacyToken = 'J';
    store(WEB_SESSION);
    handlers.get_worker_token = refuse('expired');
    await boot();
    expect(localStorage.getItem('nm_jwt')).toBeNull();
    expect(document.querySelector('.login')).not.toBeNull();
  });
});

describe('checkForUpdate', () => {
  it.each([
    ['no update', { 'updater.check': () => null }, ['updater.check']],
    ['an update', {
      'updater.check': () => ({ rid: 7, version: '9.9.9' }),
      'updater.download_and_install': () => null,
      'process.restart': () => null,
    }, ['updater.check', 'updater.download_and_install', 'process.restart']],
    ['a failed check', { 'updater.check': refuse('offline') }, ['updater.check']],
    ['a failed install', {
      'updater.check': () => ({ rid: 7 }),
      'updater.download_and_install': refuse('bad signature'),
      'process.restart': () => null,
    }, ['updater.check', 'updater.download_and_install']],
  ])('%s', async (_name, answers, expected) => {
    const native = installNativeStandIn();
    try {
      for (const [cmd, handler] of Object.entries(answers)) native.on(cmd, handler);
      await expect(checkForUpdate()).resolves.toBeUndefined();
      expect(native.commandNames()).toEqual(expected);
      const install = native.callsOf('updater.download_and_install');
      if (install.length > 0) expect(install).toEqual([{ rid: 7 }]);
    } finally {
      native.uninstall();
    }
  });

  it('runs beside the restore without holding it up', async () => {
    store({ nm_jwt: 'J', nm_org: 'w1' });
    handlers.get_worker_token = () => 'T';
    handlers.get_account = () => ACCOUNT;
    boot();
    await settle();
    expect(FakeSocket.instances).toHaveLength(1);
    expect(commandNames().filter((name) => name !== 'get_color_scheme')[0]).toBe('updater.check');
  });
});
