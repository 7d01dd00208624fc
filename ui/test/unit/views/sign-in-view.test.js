import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../../support/fake-socket.js';
import { refuse, settle } from '../../support/native-stand-in.js';
import { endTestPage, startTestPage } from '../../support/page.js';

let page;
let native;
let tokenStore;
// The native calls since the sign-in screen was shown, as [command, args].
const calls = () => native.calls.map(({ cmd, args }) => [cmd, args]);
const on = (handlers) => {
  for (const [cmd, handler] of Object.entries(handlers)) native.on(cmd, handler);
};
const signInWithGoogle = () => page.actions.signInWithGoogle();
const state = () => page.store.state;

const SESSION_KEYS = ['nm_org', 'nm_jwt', 'nm_ws', 'nm_name', 'nm_email'];
// The token is kept in the credential store, the other keys in web storage.
const storedSession = () => Object.fromEntries(SESSION_KEYS.map(
  (key) => [key, key === 'nm_jwt' ? tokenStore.token : localStorage.getItem(key)],
));
const messageLine = () => document.getElementById('msg').textContent;
const googleButton = () => document.getElementById('google');

const SIGN_IN = { jwt: 'J', orgId: 'O', name: 'Kim', email: 'kim@example.test', wsName: 'Design' };

beforeEach(async () => {
  page = startTestPage({ storage: { nm_lang: 'en' } });
  native = page.native;
  tokenStore = native.tokenStore;
  // Nothing stored: the start shows the sign-in screen.
  await page.actions.restoreSession();
  native.calls.length = 0;
});

afterEach(() => endTestPage());

describe('sign-in screen', () => {
  it('renders the providers, the terms and an empty message line', () => {
    const login = document.querySelector('#app > .login');
    expect(login.querySelector('.brand img').getAttribute('src')).toBe('/Logo_Nomari.svg');
    expect(login.querySelector('.brand img').getAttribute('alt')).toBe('nomari');
    const actions = [...login.querySelector('.actions').children].map((el) => el.id || el.className);
    expect(actions).toEqual(['apple', 'google', 'terms', 'msg']);
    expect(document.getElementById('apple').className).toBe('oauth oauth-apple');
    expect(googleButton().className).toBe('oauth oauth-google');
    expect(googleButton().querySelector('svg').getAttribute('width')).toBe('18');
    expect(googleButton().querySelectorAll('svg path')).toHaveLength(4);
    expect(document.querySelector('#google [data-i18n="loginGoogle"]').textContent).toBe('Continue with Google');
    expect(document.querySelector('#apple [data-i18n="loginApple"]').textContent).toBe('Continue with Apple');
    expect(document.querySelector('p.terms[data-i18n="loginTerms"]')).not.toBeNull();
    expect(document.getElementById('msg').className).toBe('msg-line');
    expect(messageLine()).toBe('');
  });

  it('Apple only announces itself and calls nothing', () => {
    document.getElementById('apple').click();
    expect(messageLine()).toBe('Apple sign-in is coming soon. Please continue with Google.');
    expect(calls()).toEqual([]);
  });

  it('Apple replaces the message while the Google flow goes on', async () => {
    let finishLogin;
    native.on('google_login', () => new Promise((resolve) => { finishLogin = resolve; }));
    native.on('get_account', () => ({ workspaces: [] }));
    native.on('get_worker_token', () => 'T');
    googleButton().click();
    document.getElementById('apple').click();
    expect(messageLine()).toContain('Apple');
    finishLogin(SIGN_IN);
    await settle();
    expect(FakeSocket.latest()?.url).toMatch(/token=T$/);
  });

  it('a message while another screen is shown changes nothing on it', () => {
    page.store.update({ screen: { name: 'chat' } });
    const chatMarkup = document.getElementById('app').innerHTML;
    page.actions.showProviderSoon('Apple');
    expect(document.getElementById('app').innerHTML).toBe(chatMarkup);
  });
});

describe('signInWithGoogle', () => {
  it('stores the session, fetches the account, then the token, and connects', async () => {
    native.on('google_login', () => ({ ...SIGN_IN, wsName: '' }));
    native.on('get_account', () => ({ workspaces: [{ id: 'O' }], settings: { autonomous: false } }));
    native.on('get_worker_token', () => 'tok en');

    const flow = signInWithGoogle();
    expect(googleButton().disabled).toBe(true);
    expect(googleButton().innerHTML).toBe('<span>Signing in via browser…</span>');
    await flow;

    expect(calls()).toEqual([
      ['google_login', {}],
      ['session_token_set', { token: 'J' }],
      ['get_account', { jwt: 'J' }],
      ['get_worker_token', { jwt: 'J', orgId: 'O' }],
    ]);
    expect(storedSession()).toEqual({ nm_org: 'O', nm_jwt: 'J', nm_ws: 'nomari', nm_name: 'Kim', nm_email: 'kim@example.test' });
    expect(state()).toMatchObject({ orgId: 'O', jwt: 'J', wsName: 'nomari', user: { name: 'Kim', email: 'kim@example.test' } });
    expect(state().workspaces).toEqual([{ id: 'O' }]);
    expect(localStorage.getItem('nm_set_autonomous')).toBe('0');
    expect(FakeSocket.latest().url).toMatch(/\/ws\/v2\?token=tok%20en$/);
    expect(googleButton().disabled).toBe(true);

    FakeSocket.latest().acceptConnection();
    expect(document.querySelector('.shell')).not.toBeNull();
  });

  it('writes the session keys in their order', async () => {
    native.on('google_login', () => SIGN_IN);
    native.on('get_account', () => ({}));
    native.on('get_worker_token', () => 'T');
    const written = [];
    native.on('session_token_set', ({ token }) => {
      written.push('nm_jwt');
      tokenStore.token = token;
      return null;
    });
    const realSetItem = Storage.prototype.setItem;
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function record(key, value) {
      written.push(key);
      realSetItem.call(this, key, value);
    });
    await signInWithGoogle();
    setItem.mockRestore();
    expect(written).toEqual(SESSION_KEYS);
    expect(localStorage.getItem('nm_jwt')).toBeNull();
  });

  it('without a credential store the session serves this run only, with no message', async () => {
    tokenStore.available = false;
    localStorage.setItem('nm_jwt', 'an older session');
    native.on('google_login', () => SIGN_IN);
    native.on('get_account', () => ({}));
    native.on('get_worker_token', () => 'T');
    await signInWithGoogle();
    expect(messageLine()).toBe('');
    expect(state().jwt).toBe('J');
    expect(calls().find(([command]) => command === 'get_worker_token')).toEqual(['get_worker_token', { jwt: 'J', orgId: 'O' }]);
    expect(FakeSocket.instances).toHaveLength(1);
    // Neither the new token nor the older one is left in web storage.
    expect(localStorage.getItem('nm_jwt')).toBeNull();
    expect(Object.values({ ...localStorage })).not.toContain('J');
  });

  const failures = [
    {
      name: 'google_login rejects',
      handlers: { google_login: refuse('로그인 시간이 초과됐습니다.') },
      message: 'Google sign-in failed. Please try again. (로그인 시간이 초과됐습니다.)',
      stored: false,
    },
    {
      name: 'no session token',
      handlers: { google_login: () => ({ ...SIGN_IN, jwt: '' }) },
      message: 'Google sign-in failed. Please try again. (Error: Did not receive a session token.)',
      stored: false,
    },
    {
      name: 'no workspace',
      handlers: { google_login: () => ({ ...SIGN_IN, orgId: null }) },
      message: 'No connected organization. Create a department on the web first, then sign in again.',
      stored: false,
    },
    {
      name: 'worker token refused',
      handlers: {
        google_login: () => SIGN_IN,
        get_account: refuse('account down'),
        get_worker_token: refuse('401 token'),
      },
      message: 'Google sign-in failed. Please try again. (401 token)',
      stored: true,
    },
  ];

  it.each(failures)('$name: message, restored button, storage', async ({ handlers, message, stored }) => {
    on(handlers);
    const keptMarkup = googleButton().innerHTML;
    await signInWithGoogle();
    expect(messageLine()).toBe(message);
    expect(googleButton().disabled).toBe(false);
    expect(googleButton().innerHTML).toBe(keptMarkup);
    expect(storedSession().nm_jwt !== null).toBe(stored);
    expect(FakeSocket.instances).toHaveLength(0);
  });

  it('goes on with an empty workspace list when the account fetch fails', async () => {
    page.store.update({ workspaces: [{ id: 'stale' }] });
    native.on('google_login', () => SIGN_IN);
    native.on('get_account', refuse('down'));
    native.on('get_worker_token', () => 'T');
    await signInWithGoogle();
    expect(state().workspaces).toEqual([]);
    expect(messageLine()).toBe('');
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('a connection that closes before opening renders a fresh screen with the failure text', async () => {
    native.on('google_login', () => SIGN_IN);
    native.on('get_account', () => ({}));
    native.on('get_worker_token', () => 'T');
    await signInWithGoogle();
    FakeSocket.latest().close();
    expect(googleButton().disabled).toBe(false);
    expect(messageLine()).toBe('Connection failed. Please sign in again.');
    expect(tokenStore.token).toBe('J');
  });
});
