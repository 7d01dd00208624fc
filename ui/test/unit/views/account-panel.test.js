import { afterEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../src/text/i18n.js';
import { SERVICE_ORIGIN } from '../../../src/platform/build-settings.js';
import { initialState } from '../../../src/state/page-state.js';
import { accountPanelView } from '../../../src/views/account-panel.js';
import { billingUrl, handoffUrl } from '../../../src/actions/account/workspace-pages.js';
import { FakeSocket } from '../../support/fake-socket.js';
import { deferred, settle } from '../../support/native-stand-in.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../support/page.js';

const WORKSPACES = [
  { id: 'w-own', name: 'Alpha', role: 'owner', department: null, agentStatus: 'connected' },
  { id: 'w-adm', name: '디자인의 워크스페이스', role: 'admin' },
  { id: 'w-dep', name: 'Gamma', role: 'member', department: 'Design' },
  { id: 'w-none', name: 'Delta', role: 'member' },
  { id: 'w-empty', name: 'Eps', role: 'member', department: '' },
];

const translate = (key, values) => textFor('en', key, values);

// The state of a signed-in page in English, for the panel's derived values.
function panelState(changes) {
  const start = initialState({ language: 'en', fontScale: '1', sidebarCollapsed: false, agentSettings: {} });
  return { ...start, jwt: 'jwt-1', workspaces: WORKSPACES, ...changes };
}

let page;
let native;
let socket;

// A signed-in page in English on the chat screen of workspace `w-own`.
function openChat(state = {}) {
  ({ socket, ...page } = startChatPage(
    { jwt: 'jwt-1', orgId: 'w-own', workspaces: WORKSPACES.map((workspace) => ({ ...workspace })), ...state },
    { storage: { nm_lang: 'en' } },
  ));
  native = page.native;
  socket.sent.length = 0;
}

const state = () => page.store.state;

function openPanelNow() {
  vi.useFakeTimers();
  page.actions.openAccountPanel();
  vi.advanceTimersToNextFrame();
}

afterEach(() => {
  endTestPage();
  vi.useRealTimers();
});

describe('derived values', () => {
  it.each([
    // user, identity, avatar, name line
    [{ name: 'Kim', email: 'zed@example.com' }, 'zed@example.com', 'Z', 'Kim'],
    [{ name: ' kim ', email: '' }, 'kim', 'K', ' kim '],
    [{ name: '', email: '' }, 'userFallback', 'userFallback', 'userFallback'],
  ])('identity of %o', (user, identity, avatar, name) => {
    const fallback = translate('userFallback');
    const view = accountPanelView(panelState({ user }));
    const expected = (text) => text.replace('userFallback', fallback);
    expect(view.identity).toBe(expected(identity));
    expect(view.avatar).toBe(avatar === 'userFallback' ? Array.from(fallback)[0].toUpperCase() : avatar);
    expect(view.name).toBe(expected(name));
  });

  it.each([
    // current workspace, desktop online, manager, set-up label
    ['w-own', false, true, 'agentManage'],
    ['w-adm', false, true, 'agentInstall'],
    ['w-adm', true, true, 'agentManage'],
    ['w-dep', true, false, 'agentManage'],
    ['w-missing', false, false, 'agentInstall'],
  ])('workspace %s, agent online %s', (orgId, online, manager, label) => {
    const view = accountPanelView(panelState({ orgId, desktopOnline: online }));
    expect(view.manager).toBe(manager);
    expect(view.setupLabel).toBe(translate(label));
  });

  it('lists the other workspaces with display names and role lines', () => {
    expect(accountPanelView(panelState({ orgId: 'w-own' })).others).toEqual([
      { id: 'w-adm', name: '디자인', role: translate('roleAdmin') },
      { id: 'w-dep', name: 'Gamma', role: 'Design' },
      { id: 'w-none', name: 'Delta', role: translate('roleUnassigned') },
      { id: 'w-empty', name: 'Eps', role: '' },
    ]);
    expect(accountPanelView(panelState({ orgId: 'w-adm' })).others[0].role).toBe(translate('roleOwner'));
  });
});

describe('panel', () => {
  function items() {
    return $$('.acct-item').map((item) => item.dataset.act);
  }

  it('shows a manager every item and a member neither billing nor set-up', () => {
    openChat();
    openPanelNow();
    expect(items()).toEqual(['billing', 'create', 'setup', 'settings', 'logout']);
    expect($('.acct-panel').getAttribute('role')).toBe('dialog');
    page.actions.closeOverlay('account');
    vi.advanceTimersByTime(180);
    openChat({ orgId: 'w-dep' });
    page.actions.openAccountPanel();
    expect(items()).toEqual(['create', 'settings', 'logout']);
  });

  it('shows no e-mail line without an address and a fallback name', () => {
    openChat();
    openPanelNow();
    expect($('.acct-name').textContent).toBe(translate('userFallback'));
    expect($('.acct-email')).toBeNull();
  });

  it('follows desktop_status while open: launcher item with its version, then gone', () => {
    openChat();
    openPanelNow();
    expect($('[data-act="launcher"]')).toBeNull();
    socket.deliver({ type: 'desktop_status', online: true, launcherVersion: '1.2.3' });
    expect($('[data-act="launcher"] .acct-item-sub').textContent).toBe(translate('launcherVersion', { v: '1.2.3' }));
    socket.deliver({ type: 'desktop_status', online: false });
    expect($('[data-act="launcher"]')).toBeNull();
  });

  it('opens one frame late, closes with Escape and is removed 180 ms later', () => {
    openChat();
    vi.useFakeTimers();
    $('.sb-account').click();
    const backdrop = $('.acct-backdrop');
    expect(backdrop.classList.contains('show')).toBe(false);
    vi.advanceTimersToNextFrame();
    expect(backdrop.classList.contains('show')).toBe(true);
    pressKey(document, 'Escape');
    expect(backdrop.classList.contains('show')).toBe(false);
    vi.advanceTimersByTime(179);
    expect(backdrop.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(backdrop.isConnected).toBe(false);
    $('.sb-account').click();
    expect($$('.acct-backdrop')).toHaveLength(1);
  });

  it('opened again while fading out, it is the only panel and stays open', () => {
    openChat();
    openPanelNow();
    pressKey(document, 'Escape');
    $('.sb-account').click();
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(180);
    expect($$('.acct-backdrop')).toHaveLength(1);
    expect($('.acct-backdrop').classList.contains('show')).toBe(true);
  });

  it('closes on a backdrop click but not on a click inside', () => {
    openChat();
    openPanelNow();
    $('.acct-id').click();
    expect($('.acct-backdrop').classList.contains('show')).toBe(true);
    $('.acct-backdrop').click();
    expect($('.acct-backdrop').classList.contains('show')).toBe(false);
  });

  it('sends launcher_update only on an open connection, then closes', () => {
    openChat({ desktopOnline: true });
    socket.deliver({ type: 'desktop_status', online: true });
    openPanelNow();
    $('[data-act="launcher"]').click();
    expect(socket.sent).toEqual([{ type: 'launcher_update' }]);
    expect($('.acct-backdrop').classList.contains('show')).toBe(false);
  });

  it('opens billing and set-up for the current workspace in the browser', async () => {
    openChat();
    openPanelNow();
    $('[data-act="billing"]').click();
    page.actions.openAccountPanel();
    vi.advanceTimersToNextFrame();
    $('[data-act="setup"]').click();
    vi.useRealTimers();
    await settle();
    expect(native.callsOf('open_external')).toEqual([
      { url: billingUrl('jwt-1', 'w-own') },
      { url: handoffUrl('jwt-1', 'w-own') },
    ]);
  });
});

describe('service links', () => {
  it('encode the id and token and keep the query order', () => {
    const jwt = 'a+b=c&d/é';
    expect(billingUrl(jwt, 'o&1=2 +')).toBe(`${SERVICE_ORIGIN}/ko/billing?org=o%261%3D2%20%2B&t=a%2Bb%3Dc%26d%2F%C3%A9`);
    expect(handoffUrl(jwt, 'o&1')).toBe(
      `${SERVICE_ORIGIN}/api/auth/handoff?t=a%2Bb%3Dc%26d%2F%C3%A9&ws=o%261&next=app&locale=ko`,
    );
    const query = new URL(handoffUrl(jwt, 'x=y')).searchParams;
    expect([...query.keys()]).toEqual(['t', 'ws', 'next', 'locale']);
    expect(query.get('t')).toBe('a+b=c&d/é');
  });
});

describe('workspace switch', () => {
  let oldSocket;

  function openWorkspaceChat() {
    openChat({
      wsName: 'Alpha',
      user: { name: 'Kim', email: 'kim@example.com' },
      conversations: [{ id: 'c1', title: 'x' }],
    });
    page.actions.openConversation('c1');
    socket.deliver({ type: 'desktop_status', online: true, launcherVersion: '1.0.0' });
    socket.deliver({ type: 'chat_chunk', streamId: 's', delta: 'x' });
    oldSocket = socket;
    native.calls.length = 0;
  }

  const newSockets = () => FakeSocket.instances.filter((candidate) => candidate !== oldSocket);

  it('resets the workspace state, detaches the old connection and connects with the new token', async () => {
    openWorkspaceChat();
    native.on('get_worker_token', () => 'token&2');
    const switching = page.actions.switchWorkspace('w-adm');
    expect(state()).toMatchObject({
      orgId: 'w-adm',
      wsName: '디자인',
      jwt: 'jwt-1',
      currentConversationId: '',
      requestedConversationId: '',
      conversations: [],
      streamIds: [],
      desktopOnline: false,
      launcherVersion: null,
    });
    expect(state().user).toEqual({ name: 'Kim', email: 'kim@example.com' });
    expect(state().workspaces).toHaveLength(5);
    expect(page.worker.isOpen()).toBe(false);
    expect(localStorage.getItem('nm_org')).toBe('w-adm');
    expect(localStorage.getItem('nm_ws')).toBe('디자인');
    expect(oldSocket.closeCalls).toBe(1);
    expect(oldSocket.handlersAtClose).toEqual({ onclose: null, onerror: null });
    await switching;
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'w-adm' }]);
    const [fresh] = newSockets();
    expect(fresh.url).toMatch(/\/ws\/v2\?token=token%262$/);
    fresh.acceptConnection();
    expect(page.worker.isOpen()).toBe(true);
    expect($('.shell')).not.toBeNull();
  });

  it('names an unknown workspace "nomari"', async () => {
    openWorkspaceChat();
    native.on('get_worker_token', () => 't');
    await page.actions.switchWorkspace('w-unknown');
    expect(state().wsName).toBe('nomari');
    expect(localStorage.getItem('nm_ws')).toBe('nomari');
  });

  it('only closes the panel for the current workspace', async () => {
    openWorkspaceChat();
    openPanelNow();
    await page.actions.switchWorkspace('w-own');
    expect(state().overlay).toBeNull();
    expect(page.worker.isOpen()).toBe(true);
    expect(newSockets()).toEqual([]);
    expect(native.calls).toEqual([]);
  });

  it('switches from the panel row of another workspace', async () => {
    openWorkspaceChat();
    native.on('get_worker_token', () => 't');
    openPanelNow();
    $('[data-switch="w-dep"]').click();
    vi.useRealTimers();
    await settle();
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'w-dep' }]);
    expect(newSockets()).toHaveLength(1);
  });

  it('shows the sign-in screen with the error when the token is refused, keeping nm_org', async () => {
    openWorkspaceChat();
    native.on('get_worker_token', () => { throw 'HTTP 403'; });
    await page.actions.switchWorkspace('w-dep');
    await settle();
    expect($('.login')).not.toBeNull();
    expect($('#msg').textContent).toBe(`${translate('errSwitchWs')} (HTTP 403)`);
    expect(localStorage.getItem('nm_org')).toBe('w-dep');
  });

  it('lets only the latest of overlapping switches connect', async () => {
    openWorkspaceChat();
    const first = deferred();
    const second = deferred();
    native.on('get_worker_token', ({ orgId }) => (orgId === 'w-adm' ? first.promise : second.promise));
    const a = page.actions.switchWorkspace('w-adm');
    const b = page.actions.switchWorkspace('w-dep');
    second.resolve('token-dep');
    await b;
    first.resolve('token-adm');
    await a;
    await settle();
    expect(newSockets().map((opened) => opened.url.split('token=')[1])).toEqual(['token-dep']);
    expect(state().orgId).toBe('w-dep');
  });

  it('ignores a stale switch whose token fails after a later one', async () => {
    openWorkspaceChat();
    const first = deferred();
    native.on('get_worker_token', ({ orgId }) => (orgId === 'w-adm' ? first.promise : 'token-dep'));
    const a = page.actions.switchWorkspace('w-adm');
    await page.actions.switchWorkspace('w-dep');
    await settle();
    first.reject('late failure');
    await a;
    await settle();
    expect($('.login')).toBeNull();
    expect(newSockets().map((opened) => opened.url.split('token=')[1])).toEqual(['token-dep']);
  });

  it('opens no connection after a sign-out during the wait', async () => {
    openWorkspaceChat();
    const pending = deferred();
    native.on('get_worker_token', () => pending.promise);
    const switching = page.actions.switchWorkspace('w-adm');
    page.actions.signOut();
    pending.resolve('token-adm');
    await switching;
    await settle();
    expect(newSockets()).toEqual([]);
    expect(page.worker.isOpen()).toBe(false);
    expect($('.login')).not.toBeNull();
    expect($('#msg').textContent).toBe('');
  });
});

describe('sign-out', () => {
  it('forgets the session, keeps the settings and shows the sign-in screen', async () => {
    openChat({
      wsName: 'Alpha',
      user: { name: 'Kim', email: 'kim@example.com' },
      conversations: [{ id: 'c' }],
    });
    page.actions.openConversation('c');
    socket.deliver({ type: 'desktop_status', online: true, launcherVersion: '2.0.0' });
    socket.deliver({ type: 'chat_chunk', streamId: 's', delta: '' });
    socket.onclose = () => { throw new Error('close handler ran'); };
    const kept = {
      nm_lang: 'en',
      nm_set_font: '1.15',
      nm_set_autonomous: '0',
      nm_set_autoApprove: '1',
      nm_sb_collapsed: '1',
    };
    for (const [key, value] of Object.entries({ ...kept, nm_org: 'o', nm_ws: 'w', nm_name: 'n', nm_email: 'e' })) {
      localStorage.setItem(key, value);
    }
    const removed = [];
    // The token is in the credential store; its removal goes first.
    const { tokenStore } = native;
    tokenStore.token = 'j';
    native.on('session_token_delete', () => {
      removed.push('nm_jwt');
      tokenStore.token = null;
      return null;
    });
    const removeItem = vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(function remove(key) {
      removed.push(key);
      delete this[key];
    });
    const signingOut = page.actions.signOut();
    removeItem.mockRestore();

    expect(removed).toEqual(['nm_jwt', 'nm_org', 'nm_ws', 'nm_name', 'nm_email']);
    expect({ ...localStorage }).toEqual(kept);
    await signingOut;
    expect(tokenStore.token).toBeNull();
    expect(socket.handlersAtClose).toEqual({ onclose: null, onerror: null });
    expect(page.worker.isOpen()).toBe(false);
    expect(state()).toMatchObject({
      orgId: '',
      jwt: '',
      wsName: 'nomari',
      user: { name: '', email: '' },
      workspaces: [],
      conversations: [],
      currentConversationId: '',
      requestedConversationId: '',
      streamIds: [],
      desktopOnline: false,
      launcherVersion: null,
    });
    expect($('.login')).not.toBeNull();
    expect($('.shell')).toBeNull();
  });
});
