// The worker connection kept up by the page itself: which attempts happen
// after a loss, when, and what the user sees meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../../src/text/i18n.js';
import { reconnectDelay } from '../../../../src/actions/connection/reconnect-schedule.js';
import { FakeSocket } from '../../../support/fake-socket.js';
import { deferred } from '../../../support/native-stand-in.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../../support/page.js';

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

// Sends what the user typed with Enter, as the user does.
function typeAndSend(text) {
  $('#inp').value = text;
  pressKey($('#inp'), 'Enter');
}

const chatsSent = () => sockets().flatMap((socket) => socket.sentOfType('chat').map((message) => message.text));
const myBubbles = () => $$('#msgs .msg.mine').map((bubble) => bubble.textContent);
const unsentNote = () => ($('#unsent').hidden ? '' : $('#unsent').textContent);

describe('a connection that looks open but is dead', () => {
  it.each([
    ['the native side reports no network', () => sendNativeEvent({ name: 'network', available: false }), () => sendNativeEvent({ name: 'network', available: true })],
    ['the engine goes offline', () => window.dispatchEvent(new Event('offline')), () => window.dispatchEvent(new Event('online'))],
  ])('%s: it is dropped, the page says so and holds sends, then connects once when the network is back', async (_name, goOffline, comeBack) => {
    const old = FakeSocket.latest();
    goOffline();
    expect(old.readyState).toBe(FakeSocket.CLOSED);
    expect(old.handlersAtClose).toEqual({ onclose: null, onerror: null });
    expect(statusLine()).toBe(translate('statusOffline'));
    expect($('#send').disabled).toBe(true);
    typeAndSend('typed offline');
    expect($('#inp').value).toBe('typed offline');
    expect(myBubbles()).toEqual([]);

    await wait(120_000);
    expect(tokenRequests()).toBe(0);
    comeBack();
    await wait(0);
    expect(tokenRequests()).toBe(1);
    expect(sockets()).toHaveLength(2);
    FakeSocket.latest().acceptConnection();
    expect(statusLine()).toBe('');
    expect($('#send').disabled).toBe(false);
    await wait(120_000);
    expect(openSockets()).toEqual([FakeSocket.latest()]);
    expect(chatsSent()).toEqual([]);
  });

  it('no network while a new connection is being opened: that attempt is given up too', async () => {
    loseConnection();
    await wait(500);
    const attempt = FakeSocket.latest();
    sendNativeEvent({ name: 'network', available: false });
    expect(attempt.readyState).toBe(FakeSocket.CLOSED);
    expect(statusLine()).toBe(translate('statusOffline'));
    sendNativeEvent({ name: 'network', available: true });
    await wait(0);
    expect(tokenRequests()).toBe(2);
    expect(sockets().filter((socket) => socket.readyState === FakeSocket.CONNECTING)).toEqual([FakeSocket.latest()]);
  });

  it.each([
    ['no frame at all follows a chat message for 20 s', true, () => {}],
    ['a frame comes back within 20 s', false, (socket) => socket.deliver({ type: 'agent_step', text: 'Thinking' })],
    ['a frame that is not even JSON comes back', false, (socket) => socket.deliver('not json')],
  ])('%s: given up as lost: %s', async (_name, lost, answer) => {
    const socket = FakeSocket.latest();
    typeAndSend('anyone there?');
    await wait(19_999);
    answer(socket);
    expect(socket.readyState).toBe(FakeSocket.OPEN);
    await wait(1);
    expect(socket.readyState === FakeSocket.CLOSED).toBe(lost);
    expect(statusLine()).toBe(lost ? translate('statusReconnecting') : '');
    // Silence while no answer is awaited is no sign of anything.
    await wait(120_000);
    expect(tokenRequests()).toBe(lost ? 1 : 0);
  });

  it.each([
    ['nothing of it goes out', [5000, 5000], true],
    ['more is queued and nothing goes out', [5000, 5100], true],
    ['it goes out slowly', [5000, 4000, 10], false],
  ])('data left in the send buffer for 10 s: lost when %s', async (_name, bufferedAtChecks, lost) => {
    const socket = FakeSocket.latest();
    socket.bufferedAmount = bufferedAtChecks[0];
    page.actions.openConversation('c1');
    socket.deliver({ type: 'convo_history', conversationId: 'c1', messages: [] });
    for (const amount of bufferedAtChecks.slice(1)) {
      await wait(9_999);
      socket.bufferedAmount = amount;
      expect(socket.readyState).toBe(FakeSocket.OPEN);
      await wait(1);
    }
    expect(socket.readyState === FakeSocket.CLOSED).toBe(lost);
  });
});

describe('a message whose delivery is not known', () => {
  it.each([
    ['the connection closes', () => loseConnection()],
    ['the native side reports no network', () => sendNativeEvent({ name: 'network', available: false })],
    ['the machine wakes', () => sendNativeEvent({ name: 'wake' })],
    ['the worker stays silent', () => vi.advanceTimersByTime(20_000)],
  ])('%s with no frame after it: handed back to the composer with a note, and never sent again', async (_name, lose) => {
    typeAndSend('lost words');
    expect(myBubbles()).toEqual(['lost words']);
    lose();
    expect(myBubbles()).toEqual([]);
    expect($('#step').textContent).toBe('');
    expect($('#inp').value).toBe('lost words');
    expect(unsentNote()).toBe(translate('messageNotSent'));

    sendNativeEvent({ name: 'network', available: true });
    await wait(1000);
    const fresh = FakeSocket.latest();
    fresh.acceptConnection();
    fresh.deliver({ type: 'convo_history', conversationId: 'c1', messages: [] });
    await wait(120_000);
    expect(chatsSent()).toEqual(['lost words']);
    expect(fresh.sentOfType('chat')).toEqual([]);

    pressKey($('#inp'), 'Enter');
    expect(fresh.sentOfType('chat').map((message) => message.text)).toEqual(['lost words']);
    expect(myBubbles()).toEqual(['lost words']);
    expect(unsentNote()).toBe('');
  });

  it.each([
    ['its conversation', { type: 'convo_created', id: 'c9' }],
    ['a step', { type: 'agent_step', text: 'Thinking' }],
    ['a piece of the reply', { type: 'chat_chunk', streamId: 's1', delta: 'Hel' }],
    ['a frame about something else', { type: 'desktop_status', online: true }],
  ])('confirmed by %s before the loss: kept as sent, nothing handed back', (_name, frame) => {
    const socket = FakeSocket.latest();
    typeAndSend('got through');
    socket.deliver(frame);
    loseConnection();
    expect(myBubbles()).toEqual(['got through']);
    expect($('#inp').value).toBe('');
    expect(unsentNote()).toBe('');
  });

  it('only what no frame followed is handed back, in the order it was sent', () => {
    const socket = FakeSocket.latest();
    typeAndSend('first');
    socket.deliver({ type: 'agent_step', text: 'Thinking' });
    typeAndSend('second');
    typeAndSend('third');
    loseConnection();
    expect(myBubbles()).toEqual(['first']);
    expect($('#inp').value).toBe('second\n\nthird');
  });

  it.each([
    ['an empty composer takes the text', '', 'lost words'],
    ['white space alone is replaced', '  \n', 'lost words'],
    ['text typed since stays, after the returned text', 'new draft', 'lost words\n\nnew draft'],
  ])('%s', (_name, typedSince, composer) => {
    typeAndSend('lost words');
    // Typed: the composer's text goes into the conversation's draft.
    $('#inp').value = typedSince;
    $('#inp').dispatchEvent(new Event('input', { bubbles: true }));
    loseConnection();
    expect($('#inp').value).toBe(composer);
  });

  it('the note follows the language, and goes with the next message that is sent', async () => {
    typeAndSend('lost words');
    loseConnection();
    page.actions.changeLanguage('ja');
    expect(unsentNote()).toBe(textFor('ja', 'messageNotSent'));
    await wait(500);
    FakeSocket.latest().acceptConnection();
    $('#inp').value = 'something else';
    $('#send').click();
    expect(unsentNote()).toBe('');
    expect($('#inp').value).toBe('');
  });
});
