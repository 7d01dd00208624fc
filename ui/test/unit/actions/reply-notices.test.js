import { afterEach, describe, expect, it } from 'vitest';
import { NOTICE_BODY_LENGTH, plainLine, replyNotice, shortened } from '../../../src/actions/reply-notice-content.js';
import { settle } from '../../support/native-stand-in.js';
import { $, endTestPage, startChatPage } from '../../support/page.js';

let page;
let socket;
// What the stand-in native side answers: whether the user is away from the
// window, so that a notice goes up.
let userAway;

const CONVERSATIONS = [
  { id: 'cv-1', title: 'Trip plans' },
  { id: 'cv-2', title: '   ' },
  { id: 'cv-3' },
];

function openChat({ storage = {}, current = 'cv-1' } = {}) {
  ({ socket, ...page } = startChatPage(
    { conversations: CONVERSATIONS, currentConversationId: current, wsName: 'Hollyfern Lab' },
    { storage: { nm_lang: 'en', ...storage } },
  ));
  userAway = true;
  page.native.on('notify_reply', () => userAway);
  page.native.on('notify_withdraw', () => null);
  socket.sent.length = 0;
}

const notices = () => page.native.callsOf('notify_reply');
const withdrawals = () => page.native.callsOf('notify_withdraw');
const sendNativeEvent = (event) =>
  document.dispatchEvent(new CustomEvent('nomari-bridge:event', { detail: JSON.stringify(event) }));

async function deliver(...frames) {
  for (const frame of frames) socket.deliver(frame);
  await settle();
}

afterEach(() => endTestPage());

const chunk = (delta, extra = {}) => ({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', delta, done: false, ...extra });
const end = (extra = {}) => ({ type: 'chat_chunk', conversationId: 'cv-1', streamId: 's-1', done: true, ...extra });
const trip = (body) => [{ conversationId: 'cv-1', title: 'Trip plans', body }];

describe('which completions ask for a notice', () => {
  it.each([
    ['a whole reply', [{ type: 'chat', conversationId: 'cv-1', text: 'All **booked**.' }], trip('All booked.')],
    ['a whole reply without a conversation id (the one on screen)', [{ type: 'chat', text: 'Hi' }], trip('Hi')],
    ['a streamed reply, once it ends', [chunk('## Pla'), chunk('n\n- fly'), end()], trip('Plan fly')],
    ['a stream that ends twice', [chunk('Hello'), end(), end()], trip('Hello')],
    ['a stream that has not ended', [chunk('Hello'), chunk(' there')], []],
    ['the end of a stream never shown', [end({ streamId: 's-9' })], []],
    ['a result', [{ type: 'result', result: { text: '`done`' } }], trip('done')],
    ['a result of an error', [{ type: 'result', error: 'Quota reached' }], trip('Quota reached')],
    ['a task result', [{ type: 'task_result', result: 'Files moved' }], trip('Files moved')],
    ['a result that shows nothing', [{ type: 'result', result: { text: '' }, error: 'x' }], []],
    ['a task result that shows nothing', [{ type: 'task_result', result: {} }], []],
    ['an empty whole reply', [{ type: 'chat', conversationId: 'cv-1', text: '' }], []],
    ['a reply of nothing but white space and a rule', [{ type: 'chat', text: ' \n---\n ' }], []],
    ['a reply of another conversation than the one on screen', [{ type: 'chat', conversationId: 'cv-2', text: 'Hi' }], []],
    ['steps, lists and statuses', [
      { type: 'agent_step', conversationId: 'cv-1', text: 'Thinking' },
      { type: 'convo_list', conversations: CONVERSATIONS },
      { type: 'desktop_status', online: true },
    ], []],
  ])('%s', async (_, frames, expected) => {
    openChat();
    await deliver(...frames);
    expect(notices()).toEqual(expected);
  });

  it.each([
    ['a titled conversation', 'cv-1', 'Trip plans'],
    ['a conversation with a blank title: the workspace', 'cv-2', 'Hollyfern Lab'],
    ['a conversation without a title: the workspace', 'cv-3', 'Hollyfern Lab'],
    ['a conversation the list does not hold yet: the workspace', 'cv-new', 'Hollyfern Lab'],
  ])('is titled after %s', async (_, conversationId, title) => {
    openChat({ current: '' });
    await deliver({ type: 'chat', conversationId, text: 'Hi' });
    expect(notices()).toEqual([{ conversationId, title, body: 'Hi' }]);
  });

  it('asks for none while the setting is off, stored from an earlier run or turned off now', async () => {
    openChat({ storage: { nm_set_notifyReplies: '0' } });
    await deliver({ type: 'chat', text: 'Hi' });
    expect(notices()).toEqual([]);

    openChat();
    page.actions.setNotifyReplies(false);
    await deliver({ type: 'chat', text: 'Hi' });
    expect(notices()).toEqual([]);
    expect(localStorage.getItem('nm_set_notifyReplies')).toBe('0');
  });

  it('goes on quietly when the native side refuses', async () => {
    openChat();
    page.native.on('notify_reply', () => {
      throw 'desktop notifications are not available';
    });
    await deliver({ type: 'chat', text: 'Hi' }, { type: 'chat', text: 'Again' });
    expect(notices()).toHaveLength(2);
    expect($('#msgs').textContent).toContain('Again');
  });
});

describe('taking a notice back', () => {
  it('withdraws a posted notice when its conversation is opened, and only once', async () => {
    openChat();
    await deliver({ type: 'chat', text: 'Hi' });
    page.actions.openConversation('cv-2');
    page.actions.openConversation('cv-1');
    page.actions.openConversation('cv-2');
    page.actions.openConversation('cv-1');
    await settle();
    expect(withdrawals()).toEqual([{ conversationId: 'cv-1' }]);
  });

  it('withdraws nothing when the user had the window before them and no notice went up', async () => {
    openChat();
    userAway = false;
    await deliver({ type: 'chat', text: 'Hi' });
    page.actions.openConversation('cv-2');
    page.actions.openConversation('cv-1');
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(notices()).toHaveLength(1);
    expect(withdrawals()).toEqual([]);
  });

  it('withdraws the notice of the conversation on screen when the user comes back to the window', async () => {
    openChat();
    await deliver({ type: 'chat', text: 'Hi' });
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(withdrawals()).toEqual([{ conversationId: 'cv-1' }]);
  });
});

describe('activating a notice', () => {
  it('opens its conversation, closing what lies over the chat', async () => {
    openChat();
    page.actions.openSettings();
    sendNativeEvent({ name: 'notification_activated', conversationId: 'cv-2' });
    expect(socket.sent).toEqual([{ type: 'convo_history', conversationId: 'cv-2' }]);
    expect(page.store.state.requestedConversationId).toBe('cv-2');
    expect($('.settings-page')).toBeNull();
  });

  it.each([
    ['a conversation the workspace does not list', { conversationId: 'cv-gone' }],
    ['the conversation already on screen', { conversationId: 'cv-1' }],
    ['an empty id', { conversationId: '' }],
    ['an id that is not a string', { conversationId: 7 }],
    ['no id', {}],
  ])('passes over %s', (_, data) => {
    openChat();
    sendNativeEvent({ name: 'notification_activated', ...data });
    expect(socket.sent).toEqual([]);
    expect(page.store.state.currentConversationId).toBe('cv-1');
  });
});

describe('the settings switch', () => {
  it('is on by default, stores a change and follows the state', () => {
    openChat();
    page.actions.openSettings();
    const toggle = $('#set-notify-replies');
    expect(toggle.checked).toBe(true);
    expect(toggle.closest('label').textContent).toContain('Reply notifications');
    toggle.click();
    expect(localStorage.getItem('nm_set_notifyReplies')).toBe('0');
    expect(page.store.state.notifyReplies).toBe(false);
    page.actions.setNotifyReplies(true);
    expect(toggle.checked).toBe(true);
  });
});

describe('what a notice says', () => {
  it.each([
    ['bold and inline code', 'Use **npm ci** and `vite build`.', 'Use npm ci and vite build.'],
    ['headings, quotes and lists', '## Plan\n> You asked: go\n1. First\n* Second', 'Plan You asked: go First Second'],
    ['a table without its separator', '| a | b |\n|:--|--:|\n| 1 | 2 |', 'a b 1 2'],
    ['a code block, fences gone', 'Run:\n```sh\nmake  all\n```', 'Run: make all'],
    ['rules and blank lines', 'One\n\n---\n\nTwo', 'One Two'],
    ['tabs, CRLF and control characters', 'a\tb\r\nc\u0007d\u2028e', 'a b c d e'],
    ['a lone surrogate', 'x\ud800y', 'x\ufffdy'],
    ['nothing', '', ''],
  ])('as plain text on one line: %s', (_, markdown, text) => {
    expect(plainLine(markdown)).toBe(text);
  });

  it.each([
    ['short text as it is', 'Hello there', 20, 'Hello there'],
    ['exactly the limit as it is', 'abcde', 5, 'abcde'],
    ['after the last whole word near the cut', 'The quick brown fox jumps', 18, 'The quick brown\u2026'],
    ['inside a word that runs on far past the cut', `a ${'b'.repeat(40)}`, 30, `a ${'b'.repeat(27)}\u2026`],
    ['never between the halves of a character', '😀'.repeat(10), 4, '😀😀😀\u2026'],
  ])('shortened: %s', (_, text, limit, expected) => {
    const result = shortened(text, limit);
    expect(result).toBe(expected);
    expect(Array.from(result).length).toBeLessThanOrEqual(limit);
  });

  it('cuts a long reply to the notice length with an ellipsis', () => {
    const state = { conversations: [], wsName: 'W' };
    const notice = replyNotice(state, { conversationId: '', text: `# Report\n${'word '.repeat(100)}` });
    expect(Array.from(notice.body).length).toBeLessThanOrEqual(NOTICE_BODY_LENGTH);
    expect(notice.body).toMatch(/^Report word word .*word\u2026$/);
  });
});
