// A page left alone costs nothing: once what the user did has settled, the
// page holds no timer at all, so nothing of ours wakes the web process while
// the window is hidden or unfocused. Only waits with a reason (an answer due,
// a reconnection) may be pending, and they end with their reason.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { $, endTestPage, startChatPage } from '../support/page.js';

const MINUTE_MS = 60_000;
const CONVERSATIONS = [{ id: 'cv-1', title: 'Trip plans' }];

let page;
let socket;

// Lets promises and zero-delay timers run; the clock is fake.
const settle = () => vi.advanceTimersByTimeAsync(0);

afterEach(() => {
  endTestPage();
  vi.useRealTimers();
});

function openChat() {
  vi.useFakeTimers();
  ({ socket, ...page } = startChatPage(
    { conversations: CONVERSATIONS, currentConversationId: 'cv-1' },
    { storage: { nm_lang: 'en' } },
  ));
  page.native.on('notify_reply', () => true);
  page.native.on('notify_withdraw', () => null);
  page.native.on('clipboard_write', () => true);
}

function type(text) {
  const composer = $('#inp');
  composer.value += text;
  composer.dispatchEvent(new Event('input', { bubbles: true }));
}

function hideWindow() {
  vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
  document.dispatchEvent(new Event('visibilitychange'));
  window.dispatchEvent(new Event('blur'));
}

const chunk = (delta) => ({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', delta, done: false });
const end = () => ({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', done: true });

// Lets everything the user started run its course (the longest of the
// page's own waits is the 20 s answer bound), then checks that nothing is
// left to fire, however long the window stays away.
async function expectNothingScheduledOnceSettled() {
  await vi.advanceTimersByTimeAsync(MINUTE_MS);
  expect(vi.getTimerCount()).toBe(0);
  await vi.advanceTimersByTimeAsync(30 * MINUTE_MS);
  expect(vi.getTimerCount()).toBe(0);
}

describe('nothing of the page fires while it is left alone', () => {
  it.each([
    ['a streamed reply with a code block, its notice up', async () => {
      hideWindow();
      socket.deliver(chunk('Here:\n```js\nconst a = 1;\n'));
      socket.deliver(chunk('```\nDone.'));
      socket.deliver(end());
      await settle();
    }],
    ['a message sent and answered, then the window hidden', async () => {
      type('Plan the trip');
      $('#inp').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      socket.deliver({ type: 'agent_step', conversationId: 'cv-1', text: 'Thinking' });
      socket.deliver({ type: 'chat', conversationId: 'cv-1', text: 'Booked.' });
      hideWindow();
      await settle();
    }],
    ['a draft half typed, then the window hidden', async () => {
      type('half a');
      await vi.advanceTimersByTimeAsync(100);
      type(' thought');
      hideWindow();
    }],
    ['a reply copied, then the window unfocused', async () => {
      socket.deliver({ type: 'chat', conversationId: 'cv-1', text: 'Copy me' });
      $('.msg-copy').click();
      await settle();
      window.dispatchEvent(new Event('blur'));
    }],
  ])('%s', async (_, act) => {
    openChat();
    await act();
    await expectNothingScheduledOnceSettled();
  });

  it('a message still unanswered keeps one wait, which ends with the answer', async () => {
    openChat();
    type('Are you there?');
    $('#inp').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    hideWindow();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(vi.getTimerCount()).toBe(1);
    socket.deliver({ type: 'chat', conversationId: 'cv-1', text: 'Yes.' });
    await settle();
    await expectNothingScheduledOnceSettled();
  });
});
