import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { session } from '../src/state.js';
import { translate } from '../src/i18n.js';
import { SERVICE_ORIGIN } from '../src/config.js';
import { renderChatShell } from '../src/chat.js';
import { handleWorkerMessage } from '../src/worker.js';
import {
  accountPanelView,
  billingUrl,
  closeAccountPanel,
  handoffUrl,
  openAccountPanel,
  signOut,
  switchWorkspace,
} from '../src/account-panel.js';
import { ViewSocket, openSocket } from './view-support/socket.js';
import { deferred, settle } from './view-support/native-stand-in.js';
import { standInTokenStore } from './support/token-store.js';
import { $, $$, pressKey } from './view-support/page.js';
import { endViewTest, startViewTest } from './view-support/view-test.js';

let native;

const WORKSPACES = [
  { id: 'w-own', name: 'Alpha', role: 'owner', department: null, agentStatus: 'connected' },
  { id: 'w-adm', name: '디자인의 워크스페이스', role: 'admin' },
  { id: 'w-dep', name: 'Gamma', role: 'member', department: 'Design' },
  { id: 'w-none', name: 'Delta', role: 'member' },
  { id: 'w-empty', name: 'Eps', role: 'member', department: '' },
];

beforeEach(() => {
  native = startViewTest();
  session.jwt = 'jwt-1';
  session.workspaces = WORKSPACES.map((workspace) => ({ ...workspace }));
});

afterEach(() => {
  endViewTest(native);
  vi.useRealTimers();
});

function openPanelNow() {
  vi.useFakeTimers();
  openAccountPanel();
  vi.advanceTimersToNextFrame();
}

describe('derived values', () => {
  it.each([
    // user, identity, avatar, name line
    [{ name: 'Kim', email: 'zed@example.com' }, 'zed@example.com', 'Z', 'Kim'],
    [{ name: ' kim ', email: '' }, 'kim', 'K', ' kim '],
    [{ name: '', email: '' }, 'userFallback', 'userFallback', 'userFallback'],
  ])('identity of %o', (user, identity, avatar, name) => {
    session.user = user;
    const fallback = translate('userFallback');
    const view = accountPanelView();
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
    session.orgId = orgId;
    session.desktopOnline = online;
    const view = accountPanelView();
    expect(view.manager).toBe(manager);
    expect(view.setupLabel).toBe(translate(label));
  });

  it('lists the other workspaces with display names and role lines', () => {
    session.orgId = 'w-own';
    expect(accountPanelView().others).toEqual([
      { id: 'w-adm', name: '디자인', role: translate('roleAdmin') },
      { id: 'w-dep', name: 'Gamma', role: 'Design' },
      { id: 'w-none', name: 'Delta', role: translate('roleUnassigned') },
      { id: 'w-empty', name: 'Eps', role: '' },
    ]);
    session.orgId = 'w-adm';
    expect(accountPanelView().others[0].role).toBe(translate('roleOwner'));
  });
});

describe('panel', () => {
  beforeEach(() => {
    session.socket = openSocket();
    renderChatShell();
  });

  function actions() {
    return $$('.acct-item').map((item) => item.dataset.act);
  }

  it('shows a manager every item and a member neither billing nor set-up', () => {
    session.orgId = 'w-own';
    openPanelNow();
    expect(actions()).toEqual(['billing', 'create', 'setup', 'settings', 'logout']);
    expect($('.acct-panel').getAttribute('role')).toBe('dialog');
    closeAccountPanel();
    vi.advanceTimersByTime(180);
    session.orgId = 'w-dep';
    openAccountPanel();
    expect(actions()).toEqual(['create', 'settings', 'logout']);
  });

  it('shows no e-mail line without an address and a fallback name', () => {
    openPanelNow();
    expect($('.acct-name').textContent).toBe(translate('userFallback'));
    expect($('.acct-email')).toBeNull();
  });

  it('follows desktop_status while open: launcher item with its version, then gone', () => {
    openPanelNow();
    expect($('[data-act="launcher"]')).toBeNull();
    handleWorkerMessage({ type: 'desktop_status', online: true, launcherVersion: '1.2.3' });
    expect($('[data-act="launcher"] .acct-item-sub').textContent).toBe(translate('launcherVersion', { v: '1.2.3' }));
    handleWorkerMessage({ type: 'desktop_status', online: false });
    expect($('[data-act="launcher"]')).toBeNull();
  });

  it('opens one frame late, closes with Escape and is removed 180 ms later', () => {
    vi.useFakeTimers();
    $('.sb-account').click();
    const backdrop = $('.acct-backdrop');
    expect(backdrop.classList.contains('show')).toBe(false);
    vi.advanceTimersToNextFrame();
    expect(backdrop.classList.contains('show')).toBe(true);
    pressKey(document, 'Escape');
    expect(backdrop.classList.contains('show')).toBe(false);
    $('.sb-account').click();
    expect($$('.acct-backdrop')).toHaveLength(1);
    vi.advanceTimersByTime(179);
    expect(backdrop.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(backdrop.isConnected).toBe(false);
    $('.sb-account').click();
    expect($$('.acct-backdrop')).toHaveLength(1);
  });

  it('closes on a backdrop click but not on a click inside', () => {
    openPanelNow();
    $('.acct-id').click();
    expect($('.acct-backdrop').classList.contains('show')).toBe(true);
    $('.acct-backdrop').click();
    expect($('.acct-backdrop').classList.contains('show')).toBe(false);
  });

  it('sends launcher_update only on an open connection, then closes', () => {
    session.desktopOnline = true;
    openPanelNow();
    $('[data-act="launcher"]').click();
    expect(session.socket.sent).toEqual([{ type: 'launcher_update' }]);
    expect($('.acct-backdrop').classList.contains('show')).toBe(false);
  });

  it('opens billing and set-up for the current workspace in the browser', async () => {
    session.orgId = 'w-own';
    openPanelNow();
    $('[data-act="billing"]').click();
    vi.useRealTimers();
    await settle();
    expect(native.callsOf('open_external')).toEqual([{ url: billingUrl('w-own') }]);
  });
});

describe('service links', () => {
  it('encode the id and token and keep the query order', () => {
    session.jwt = 'a+b=c&d/é';
    expect(billingUrl('o&1=2 +')).toBe(`${SERVICE_ORIGIN}/ko/billing?org=o%261%3D2%20%2B&t=a%2Bb%3Dc%26d%2F%C3%A9`);
    expect(handoffUrl('o&1')).toBe(
      `${SERVICE_ORIGIN}/api/auth/handoff?t=a%2Bb%3Dc%26d%2F%C3%A9&ws=o%261&next=app&locale=ko`,
    );
    const query = new URL(handoffUrl('x=y')).searchParams;
    expect([...query.keys()]).toEqual(['t', 'ws', 'next', 'locale']);
    expect(query.get('t')).toBe('a+b=c&d/é');
  });
});

describe('workspace switch', () => {
  let oldSocket;

  beforeEach(() => {
    oldSocket = openSocket();
    oldSocket.onclose = () => { throw new Error('old close handler ran'); };
    oldSocket.onerror = () => {};
    Object.assign(session, {
      socket: oldSocket,
      orgId: 'w-own',
      wsName: 'Alpha',
      user: { name: 'Kim', email: 'kim@example.com' },
      currentConversationId: 'c1',
      requestedConversationId: 'c1',
      conversations: [{ id: 'c1', title: 'x' }],
      desktopOnline: true,
      launcherVersion: '1.0.0',
    });
    session.streams.set('s', { full: 'x', el: null });
    renderChatShell();
  });

  it('resets the workspace state, detaches the old connection and connects with the new token', async () => {
    native.on('get_worker_token', () => 'token&2');
    const switching = switchWorkspace('w-adm');
    expect(session).toMatchObject({
      orgId: 'w-adm',
      wsName: '디자인',
      jwt: 'jwt-1',
      currentConversationId: '',
      requestedConversationId: '',
      conversations: [],
      desktopOnline: false,
      launcherVersion: null,
      socket: null,
    });
    expect(session.user).toEqual({ name: 'Kim', email: 'kim@example.com' });
    expect(session.workspaces).toHaveLength(5);
    expect(session.streams.size).toBe(0);
    expect(localStorage.getItem('nm_org')).toBe('w-adm');
    expect(localStorage.getItem('nm_ws')).toBe('디자인');
    expect(oldSocket.closeCalls).toBe(1);
    expect(oldSocket.handlersAtClose).toEqual({ onclose: null, onerror: null });
    await switching;
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'w-adm' }]);
    const [fresh] = ViewSocket.instances.filter((socket) => socket !== oldSocket && socket.url !== 'ws://test');
    expect(fresh.url).toMatch(/\/ws\/v2\?token=token%262$/);
    expect(session.socket).toBe(fresh);
    expect($('.shell')).not.toBeNull();
  });

  it('names an unknown workspace "nomari"', async () => {
    native.on('get_worker_token', () => 't');
    await switchWorkspace('w-unknown');
    expect(session.wsName).toBe('nomari');
    expect(localStorage.getItem('nm_ws')).toBe('nomari');
  });

  it('only closes the panel for the current workspace', async () => {
    await switchWorkspace('w-own');
    expect(session.socket).toBe(oldSocket);
    expect(native.calls).toEqual([]);
  });

  it('shows the sign-in screen with the error when the token is refused, keeping nm_org', async () => {
    native.on('get_worker_token', () => { throw 'HTTP 403'; });
    await switchWorkspace('w-dep');
    await settle();
    expect($('.login')).not.toBeNull();
    expect($('#msg').textContent).toBe(`${translate('errSwitchWs')} (HTTP 403)`);
    expect(localStorage.getItem('nm_org')).toBe('w-dep');
  });

  it('lets only the latest of overlapping switches connect', async () => {
    const first = deferred();
    const second = deferred();
    native.on('get_worker_token', ({ orgId }) => (orgId === 'w-adm' ? first.promise : second.promise));
    const a = switchWorkspace('w-adm');
    const b = switchWorkspace('w-dep');
    second.resolve('token-dep');
    await b;
    first.resolve('token-adm');
    await a;
    await settle();
    const opened = ViewSocket.instances.filter((socket) => socket.url.includes('/ws/v2'));
    expect(opened.map((socket) => socket.url.split('token=')[1])).toEqual(['token-dep']);
    expect(session.socket).toBe(opened[0]);
    expect(session.orgId).toBe('w-dep');
  });

  it('ignores a stale switch whose token fails after a later one', async () => {
    const first = deferred();
    native.on('get_worker_token', ({ orgId }) => (orgId === 'w-adm' ? first.promise : 'token-dep'));
    const a = switchWorkspace('w-adm');
    await switchWorkspace('w-dep');
    await settle();
    first.reject('late failure');
    await a;
    await settle();
    expect($('.login')).toBeNull();
    expect(session.socket.url).toMatch(/token=token-dep$/);
  });

  it('opens no connection after a sign-out during the wait', async () => {
    const pending = deferred();
    native.on('get_worker_token', () => pending.promise);
    const switching = switchWorkspace('w-adm');
    signOut();
    pending.resolve('token-adm');
    await switching;
    await settle();
    expect(ViewSocket.instances.some((socket) => socket.url.includes('/ws/v2'))).toBe(false);
    expect(session.socket).toBeNull();
    expect($('.login')).not.toBeNull();
    expect($('#msg').textContent).toBe('');
  });
});

describe('sign-out', () => {
  it('forgets the session, keeps the settings and shows the sign-in screen', async () => {
    const socket = openSocket();
    socket.onclose = () => { throw new Error('close handler ran'); };
    Object.assign(session, {
      socket,
      orgId: 'w-own',
      wsName: 'Alpha',
      user: { name: 'Kim', email: 'kim@example.com' },
      conversations: [{ id: 'c' }],
      currentConversationId: 'c',
      requestedConversationId: 'c',
      desktopOnline: true,
      launcherVersion: '2.0.0',
    });
    session.streams.set('s', { full: '', el: null });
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
    const tokenStore = standInTokenStore({ token: 'j' });
    for (const [command, handler] of Object.entries(tokenStore.handlers)) native.on(command, handler);
    native.on('session_token_delete', () => {
      removed.push('nm_jwt');
      return tokenStore.handlers.session_token_delete();
    });
    const removeItem = vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(function remove(key) {
      removed.push(key);
      delete this[key];
    });
    renderChatShell();
    const signingOut = signOut();
    removeItem.mockRestore();

    expect(removed).toEqual(['nm_jwt', 'nm_org', 'nm_ws', 'nm_name', 'nm_email']);
    expect({ ...localStorage }).toEqual(kept);
    await signingOut;
    expect(tokenStore.token).toBeNull();
    expect(socket.handlersAtClose).toEqual({ onclose: null, onerror: null });
    expect(session).toMatchObject({
      socket: null,
      orgId: '',
      jwt: '',
      wsName: 'nomari',
      user: { name: '', email: '' },
      workspaces: [],
      conversations: [],
      currentConversationId: '',
      requestedConversationId: '',
      desktopOnline: false,
      launcherVersion: null,
    });
    expect(session.streams.size).toBe(0);
    expect($('.login')).not.toBeNull();
    expect($('.shell')).toBeNull();
  });
});
