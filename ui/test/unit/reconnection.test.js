// The worker connection kept up by the page itself: which attempts happen
// after a loss, when, and what the user sees meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../src/i18n.js';
import { reconnectDelay } from '../../src/connection-actions.js';
import { FakeSocket } from '../support/fake-socket.js';
import { deferred } from '../support/native-stand-in.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../support/page.js';

const translate = (key, values) => textFor('en', key, values);

let page;
let native;
let tokens;

beforeEach(() => {
  vi.useFakeTimers();
  // Half of each bound: the first attempt after 500 ms, then 1 s, 2 s…
  vi.spyOn(Math, 'random').mockReturnValue(0.5);
  ({ ...page } = startChatPage(
    { conversations: [{ id: 'c1', title: 'One' }], currentConversationId: 'c1' },
    { storage: { nm_lang: 'en' } },
  ));
  native = page.native;
  native.tokenStore.token = 'jwt-1';
  tokens = 0;
  native.on('get_worker_token', () => {
    tokens += 1;
    return `token-${tokens}`;
  });
  native.on('get_account', () => ({ workspaces: [] }));
});

afterEach(() => {
  endTestPage();
  vi.useRealTimers();
});

const state = () => page.store.state;
const sockets = () => FakeSocket.instances;
const openSockets = () => sockets().filter((socket) => socket.readyState === FakeSocket.OPEN);
const statusLine = () => ($('#conn').hidden ? '' : $('#conn').textContent);
const tokenRequests = () => native.callsOf('get_worker_token').length;
const sendNativeEvent = (event) => document.dispatchEvent(new CustomEvent('nomari-bridge:event', { detail: JSON.stringify(event) }));

// Lets time pass, with the bridge's replies and their promise callbacks.
const wait = (ms) => vi.advanceTimersByTimeAsync(ms);

function loseConnection(how = 'close') {
  const socket = FakeSocket.latest();
  if (how === 'error') socket.fail();
  else socket.close();
}

describe('after an open connection is lost', () => {
  it.each([['closes', 'close'], ['fails', 'error']])('it %s: the page says so and connects again with a fresh token', async (_name, how) => {
    loseConnection(how);
    expect(statusLine()).toBe(translate('statusReconnecting'));
    expect($('.shell')).not.toBeNull();
    await wait(499);
    expect(tokenRequests()).toBe(0);
    await wait(1);
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'org-1' }]);
    const fresh = FakeSocket.latest();
    expect(fresh.url).toMatch(/token=token-1$/);
    fresh.acceptConnection();
    expect(fresh.sent).toEqual([
      { type: 'register', role: 'mobile' },
      { type: 'convo_list' },
      { type: 'convo_history', conversationId: 'c1' },
    ]);
    expect(statusLine()).toBe('');
    expect(state().connection).toBe('open');
  });

  it('waits a random time below a bound that doubles with each failed attempt, up to 30 s', async () => {
    Math.random.mockReturnValue(0.999);
    loseConnection();
    const waited = [];
    let last = 0;
    for (let attempt = 0; attempt < 7; attempt += 1) {
      let elapsed = 0;
      while (tokenRequests() === last) {
        await wait(100);
        elapsed += 100;
      }
      last = tokenRequests();
      waited.push(elapsed);
      // The worker refuses the connection.
      FakeSocket.latest().close();
    }
    expect(waited).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(openSockets()).toHaveLength(0);
  });

  it.each([[0, 0], [0.25, 250], [0.999, 999]])('the first attempt comes within 1 s (random %s → %s ms)', (random, delay) => {
    expect(Math.floor(reconnectDelay(0, () => random))).toBe(delay);
    expect(reconnectDelay(10, () => 1)).toBe(30_000);
  });

  it('a token refused as unauthorised ends the session: the sign-in screen, the token forgotten, no more attempts', async () => {
    native.on('get_worker_token', () => {
      throw 'unauthorized';
    });
    loseConnection();
    await wait(500);
    expect($('.login')).not.toBeNull();
    expect($('#msg').textContent).toBe('');
    expect(native.tokenStore.token).toBeNull();
    await wait(60_000);
    expect(tokenRequests()).toBe(1);
  });

  it('a token refused for the workspace by a service that answers ends as a failed switch', async () => {
    native.on('get_worker_token', () => {
      throw 'not a member of this workspace';
    });
    loseConnection();
    await wait(500);
    expect($('#msg').textContent).toBe(`${translate('errSwitchWs')} (not a member of this workspace)`);
    expect(native.tokenStore.token).toBe('jwt-1');
    await wait(60_000);
    expect(tokenRequests()).toBe(1);
  });

  it('a service out of reach is asked again after the next wait', async () => {
    native.on('get_worker_token', () => {
      throw "Couldn't connect to server";
    });
    native.on('get_account', () => {
      throw "Couldn't connect to server";
    });
    loseConnection();
    await wait(500);
    expect(statusLine()).toBe(translate('statusReconnecting'));
    await wait(999);
    expect(tokenRequests()).toBe(1);
    await wait(1);
    expect(tokenRequests()).toBe(2);
  });
});

describe('what brings the next attempt forward', () => {
  it.each([
    ['the network comes back', () => {
      window.dispatchEvent(new Event('offline'));
      window.dispatchEvent(new Event('online'));
    }],
    ['the native side reports the network back', () => sendNativeEvent({ name: 'network', available: true })],
    ['the machine wakes', () => sendNativeEvent({ name: 'wake' })],
    ['the window is shown again', () => document.dispatchEvent(new Event('visibilitychange'))],
  ])('%s while waiting: an attempt at once', async (_name, trigger) => {
    Math.random.mockReturnValue(0.999);
    loseConnection();
    await wait(1000);
    FakeSocket.latest().close();
    expect(tokenRequests()).toBe(1);
    trigger();
    await wait(0);
    expect(tokenRequests()).toBe(2);
  });

  it('offline: no attempts until the network is back, and the status line says so', async () => {
    window.dispatchEvent(new Event('offline'));
    loseConnection();
    expect(statusLine()).toBe(translate('statusOffline'));
    await wait(120_000);
    expect(tokenRequests()).toBe(0);
    window.dispatchEvent(new Event('online'));
    await wait(0);
    expect(tokenRequests()).toBe(1);
    FakeSocket.latest().acceptConnection();
    expect(statusLine()).toBe('');
  });

  it.each([
    ['a wake from sleep', { name: 'wake' }],
    ['a network change', { name: 'network', available: true }],
  ])('%s replaces a connection that looks open, which may be dead', async (_name, event) => {
    const old = FakeSocket.latest();
    sendNativeEvent(event);
    await wait(0);
    expect(old.readyState).toBe(FakeSocket.CLOSED);
    expect(old.handlersAtClose).toEqual({ onclose: null, onerror: null });
    expect(tokenRequests()).toBe(1);
    FakeSocket.latest().acceptConnection();
    expect(openSockets()).toEqual([FakeSocket.latest()]);
  });

  it('never opens a second connection while an attempt is under way', async () => {
    const token = deferred();
    native.on('get_worker_token', () => token.promise);
    loseConnection();
    await wait(500);
    sendNativeEvent({ name: 'wake' });
    window.dispatchEvent(new Event('online'));
    document.dispatchEvent(new Event('visibilitychange'));
    token.resolve('token-x');
    await wait(0);
    sendNativeEvent({ name: 'wake' });
    await wait(0);
    expect(tokenRequests()).toBe(1);
    expect(sockets().filter((socket) => socket.url.includes('token-x'))).toHaveLength(1);
  });
});

describe('what stops it', () => {
  it('a sign-out during the wait: no attempt afterwards', async () => {
    loseConnection();
    await page.actions.signOut();
    await wait(120_000);
    sendNativeEvent({ name: 'wake' });
    await wait(0);
    expect(tokenRequests()).toBe(0);
    expect($('.login')).not.toBeNull();
  });

  it('a sign-out while the token is awaited: the token is not used', async () => {
    const token = deferred();
    native.on('get_worker_token', () => token.promise);
    loseConnection();
    await wait(500);
    const before = sockets().length;
    await page.actions.signOut();
    token.resolve('late');
    await wait(60_000);
    expect(sockets()).toHaveLength(before);
  });

  it('a workspace switch during the wait replaces the reconnection', async () => {
    page.store.update({ workspaces: [{ id: 'org-1', name: 'One' }, { id: 'org-2', name: 'Two' }] });
    loseConnection();
    await page.actions.switchWorkspace('org-2');
    expect(native.callsOf('get_worker_token')).toEqual([{ jwt: 'jwt-1', orgId: 'org-2' }]);
    FakeSocket.latest().acceptConnection();
    await wait(120_000);
    expect(tokenRequests()).toBe(1);
    expect(openSockets()).toHaveLength(1);
  });
});

describe('the chat meanwhile', () => {
  it('keeps the composer editable, holds a send with its text, and sends once connected', async () => {
    loseConnection();
    $('#inp').value = 'still here';
    const enter = pressKey($('#inp'), 'Enter');
    expect(enter.defaultPrevented).toBe(true);
    expect($('#send').disabled).toBe(true);
    expect($('#inp').value).toBe('still here');
    expect($$('#msgs .msg.mine')).toHaveLength(0);

    await wait(500);
    const fresh = FakeSocket.latest();
    fresh.acceptConnection();
    expect($('#send').disabled).toBe(false);
    $('#send').click();
    expect(fresh.sentOfType('chat').map((message) => message.text)).toEqual(['still here']);
    expect($$('#msgs .msg.mine').map((bubble) => bubble.textContent)).toEqual(['still here']);
  });

  it('clears the step line and marks a reply cut off while streaming until the history reload replaces it', async () => {
    const socket = FakeSocket.latest();
    socket.deliver({ type: 'chat_chunk', streamId: 'done', delta: 'finished' });
    socket.deliver({ type: 'chat_chunk', streamId: 'done', done: true });
    socket.deliver({ type: 'agent_step', text: 'Drafting the answer' });
    socket.deliver({ type: 'chat_chunk', streamId: 's1', delta: 'half a rep' });
    loseConnection();
    expect($('#step').textContent).toBe('');
    const bubbles = $$('#msgs .msg.bot');
    expect(bubbles.map((bubble) => bubble.classList.contains('interrupted'))).toEqual([false, true]);
    expect(bubbles[1].dataset.note).toBe(translate('replyInterrupted'));

    await wait(500);
    const fresh = FakeSocket.latest();
    fresh.acceptConnection();
    fresh.deliver({ type: 'convo_history', conversationId: 'c1', messages: [{ role: 'agent', text: 'half a reply, whole' }] });
    expect($$('#msgs .msg.bot').map((bubble) => [bubble.textContent, bubble.classList.contains('interrupted')]))
      .toEqual([['half a reply, whole', false]]);
  });

  it('says "Connecting…" while a switched workspace connects', async () => {
    page.store.update({ workspaces: [{ id: 'org-2', name: 'Two' }] });
    const token = deferred();
    native.on('get_worker_token', () => token.promise);
    const switching = page.actions.switchWorkspace('org-2');
    token.resolve('t');
    await switching;
    expect(statusLine()).toBe(translate('statusConnecting'));
  });
});
