import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeSocket } from '../../support/fake-socket.js';
import { endTestPage, startTestPage } from '../../support/page.js';
import { WORKER_ORIGIN } from '../../../src/platform/build-settings.js';

let page;
const state = () => page.store.state;
const connectWorker = (token) => page.worker.connect(token);
const handleWorkerMessage = (message) => FakeSocket.latest().deliver(message);

const bubbles = () => [...document.querySelectorAll('#msgs .msg')].map((el) => [el.className, el.innerHTML]);
const stepText = () => document.getElementById('step')?.textContent;

/** Connects and opens a worker connection; returns it with the opening frames cleared. */
function openConnection() {
  connectWorker('token');
  const socket = FakeSocket.latest();
  socket.acceptConnection();
  socket.sent.length = 0;
  return socket;
}

beforeEach(() => {
  page = startTestPage({ storage: { nm_lang: 'en' } });
  page.store.update({ orgId: 'org-1', jwt: 'jwt' });
});

afterEach(() => endTestPage());

describe('connection', () => {
  it('puts the token, URI-encoded, into the worker URL and holds the socket', () => {
    connectWorker("a b+/=&?é~*'()");
    const socket = FakeSocket.latest();
    expect(socket.url).toBe(`${WORKER_ORIGIN}/ws/v2?token=a%20b%2B%2F%3D%26%3F%C3%A9~*'()`);
    expect(page.worker.isOpen()).toBe(false);
    socket.acceptConnection();
    expect(page.worker.isOpen()).toBe(true);
  });

  it('registers, asks for the list and renders the chat view on every opening', () => {
    connectWorker('token');
    const socket = FakeSocket.latest();
    expect(document.getElementById('msgs')).toBeNull();
    socket.acceptConnection();
    expect(socket.sent).toEqual([{ type: 'register', role: 'mobile' }, { type: 'convo_list' }]);
    expect(Object.keys(socket.sent[0])).toEqual(['type', 'role']);
    expect(document.querySelector('.shell #msgs')).not.toBeNull();

    document.getElementById('msgs').append(document.createElement('div'));
    connectWorker('again');
    FakeSocket.latest().acceptConnection();
    expect(bubbles()).toEqual([]);
  });

  it('shows the sign-in screen with the failure text when closed before opening', () => {
    document.getElementById('app').innerHTML = '<div class="shell">old workspace</div>';
    connectWorker('token');
    FakeSocket.latest().close();
    expect(document.querySelector('.login')).not.toBeNull();
    expect(document.getElementById('msg').textContent).toBe('Connection failed. Please sign in again.');
  });

  it('changes nothing on screen when closed after opening', () => {
    const socket = openConnection();
    socket.close();
    expect(document.querySelector('.shell')).not.toBeNull();
    expect(document.querySelector('.login')).toBeNull();
  });

  it('closes itself on an error, which then counts as a close', () => {
    connectWorker('token');
    const socket = FakeSocket.latest();
    socket.fail();
    expect(socket.readyState).toBe(FakeSocket.CLOSED);
    expect(document.querySelector('.login')).not.toBeNull();
  });

  it('ignores frames that are not JSON objects and handles the next one', () => {
    const socket = openConnection();
    for (const frame of ['not json', '[1,2]', 'null', '"chat"', '{"type":', new ArrayBuffer(4)]) {
      if (typeof frame === 'string') socket.deliver(frame);
      else socket.onmessage({ data: frame });
    }
    socket.deliver({ type: 'chat', text: '**hi**' });
    expect(bubbles()).toEqual([['msg bot', '<p><strong>hi</strong></p>']]);
  });

  it('keeps going after a message whose handling throws', () => {
    const socket = openConnection();
    let failing = true;
    page.store.subscribe(() => {
      if (!failing) return;
      failing = false;
      throw new Error('showing the list failed');
    });
    socket.deliver({ type: 'convo_list', conversations: [] });
    expect(failing).toBe(false);
    socket.deliver({ type: 'chat', text: 'next' });
    expect(bubbles().at(-1)).toEqual(['msg bot', '<p>next</p>']);
  });

  it('draws a list holding entries that are not objects, and keeps drawing it', () => {
    const socket = openConnection();
    socket.deliver({ type: 'convo_list', conversations: [null, 'x', 7, { id: 'a', title: 'Alpha' }] });
    expect([...document.querySelectorAll('.sb-row')].map((row) => [row.dataset.id, row.textContent])).toEqual([['a', 'Alpha']]);
    // Drawn again by a language change.
    page.actions.changeLanguage('ko');
    expect(document.querySelectorAll('.sb-row')).toHaveLength(1);
  });
});

describe('messages from the worker', () => {
  // Each case starts from an open connection with the chat view on screen
  // and "busy" on the step line.
  const cases = [
    {
      name: 'convo_list replaces the list',
      messages: [{ type: 'convo_list', conversations: [{ id: 'a', title: 'Alpha' }, { id: 'b' }] }],
      expect: { conversations: ['Alpha', 'New chat'], step: 'busy' },
    },
    {
      name: 'convo_list that is not a list changes nothing',
      before: { conversations: [{ id: 'a', title: 'Alpha' }] },
      messages: [{ type: 'convo_list', conversations: { id: 'x' } }],
      expect: { sessionConversations: [{ id: 'a', title: 'Alpha' }] },
    },
    {
      name: 'convo_created is adopted once by a new chat and asks for the list',
      messages: [{ type: 'convo_created', id: 'c1' }, { type: 'convo_created', id: 'c2' }],
      expect: { current: 'c1', sent: [{ type: 'convo_list' }] },
    },
    {
      name: 'convo_created with a conversation on screen is ignored',
      before: { currentConversationId: 'c0' },
      messages: [{ type: 'convo_created', id: 'c1' }],
      expect: { current: 'c0', sent: [] },
    },
    {
      name: 'convo_created without an id is ignored',
      messages: [{ type: 'convo_created', id: '' }],
      expect: { current: '', sent: [] },
    },
    {
      name: 'convo_history of the requested conversation fills the area',
      before: { requestedConversationId: 'h1', conversations: [{ id: 'h1', title: 'H' }] },
      messages: [{
        type: 'convo_history',
        conversationId: 'h1',
        messages: [{ role: 'user', text: '<b>me</b>' }, { role: 'assistant', text: '# hi' }, { role: 'x' }],
      }],
      expect: {
        current: 'h1',
        bubbles: [['msg mine', '&lt;b&gt;me&lt;/b&gt;'], ['msg bot', '<h1>hi</h1>'], ['msg bot', '']],
        activeRow: 'h1',
        emptyHidden: true,
      },
    },
    {
      name: 'convo_history of another conversation is ignored',
      before: { requestedConversationId: 'h2' },
      messages: [{ type: 'convo_history', conversationId: 'h1', messages: [{ role: 'user', text: 'x' }] }],
      expect: { current: '', bubbles: [['msg bot', '<p>kept</p>']] },
      seedBubble: true,
    },
    {
      name: 'convo_history whose messages is not a list empties the area',
      before: { requestedConversationId: 'h1' },
      messages: [{ type: 'convo_history', conversationId: 'h1', messages: 'none' }],
      expect: { current: 'h1', bubbles: [] },
      seedBubble: true,
    },
    {
      name: 'agent_step shows a non-empty text',
      messages: [{ type: 'agent_step', text: 'Reading files' }, { type: 'agent_step', text: '' }],
      expect: { step: 'Reading files' },
    },
    {
      name: 'chat_chunk pieces build one streamed reply',
      messages: [
        { type: 'chat_chunk', streamId: 's1', delta: '| a |\n' },
        { type: 'chat_chunk', streamId: 's1', delta: '|---|\n| **1** |' },
        { type: 'chat_chunk', streamId: 's1' },
      ],
      expect: {
        bubbles: [['msg bot', '<table><thead><tr><th>a</th></tr></thead><tbody><tr><td><strong>1</strong></td></tr></tbody></table>']],
        step: 'busy',
      },
    },
    {
      name: 'chat_chunk marked done clears the step line and appends nothing',
      messages: [{ type: 'chat_chunk', streamId: 's1', delta: 'late', done: true }],
      expect: { bubbles: [], step: '' },
    },
    {
      name: 'chat_chunk with done false still appends',
      messages: [{ type: 'chat_chunk', streamId: 's1', delta: 'x', done: 0 }],
      expect: { bubbles: [['msg bot', '<p>x</p>']], step: 'busy' },
    },
    {
      name: 'chat shows a whole reply and clears the step line',
      messages: [{ type: 'chat', text: 'done' }, { type: 'chat' }],
      expect: { bubbles: [['msg bot', '<p>done</p>'], ['msg bot', '']], step: '' },
    },
    {
      name: 'result takes the text of its result',
      messages: [{ type: 'result', result: { text: 'T', message: 'M' }, error: 'E' }],
      expect: { bubbles: [['msg bot', '<p>T</p>']], step: '' },
    },
    {
      name: 'result falls through to message, then error',
      messages: [
        { type: 'result', result: { message: 'M' }, error: 'E' },
        { type: 'result', result: 'plain string', error: 'E' },
      ],
      expect: { bubbles: [['msg bot', '<p>M</p>'], ['msg bot', '<p>E</p>']] },
    },
    {
      name: 'result with an empty text shows nothing even with other texts',
      messages: [{ type: 'result', result: { text: '', message: 'M' }, error: 'E' }, { type: 'result' }],
      expect: { bubbles: [], step: '' },
    },
    {
      name: 'task_result takes a string result or the text of a record',
      messages: [
        { type: 'task_result', result: 'done' },
        { type: 'task_result', result: { text: 'also' } },
        { type: 'task_result', result: { text: '' } },
        { type: 'task_result' },
      ],
      expect: { bubbles: [['msg bot', '<p>done</p>'], ['msg bot', '<p>also</p>']], step: '' },
    },
    {
      name: 'unknown types are ignored',
      messages: [{ type: 'surprise', text: 'x' }, { text: 'no type' }, { type: 'toString' }],
      expect: { bubbles: [], step: 'busy', sent: [] },
    },
  ];

  it.each(cases)('$name', ({ before = {}, messages, expect: expected, seedBubble }) => {
    const socket = openConnection();
    page.store.update(before);
    if (seedBubble) handleWorkerMessage({ type: 'chat', text: 'kept' });
    page.store.update({ step: 'busy' });

    for (const message of messages) socket.deliver(message);

    if ('bubbles' in expected) expect(bubbles()).toEqual(expected.bubbles);
    if ('step' in expected) expect(stepText()).toBe(expected.step);
    if ('current' in expected) expect(state().currentConversationId).toBe(expected.current);
    if ('sent' in expected) expect(socket.sent).toEqual(expected.sent);
    if ('conversations' in expected) {
      expect([...document.querySelectorAll('.sb-row')].map((row) => row.textContent)).toEqual(expected.conversations);
    }
    if ('sessionConversations' in expected) expect(state().conversations).toEqual(expected.sessionConversations);
    if ('activeRow' in expected) expect(document.querySelector('.sb-row.active').dataset.id).toBe(expected.activeRow);
    if ('emptyHidden' in expected) expect(document.getElementById('empty').style.display).toBe('none');
  });
});

describe('conversation filter', () => {
  it.each([
    ['another conversation while one is on screen', 'c1', 'c2', false],
    ['the conversation on screen', 'c1', 'c1', true],
    ['another conversation while a new one is on screen', '', 'c2', true],
    ['no conversation id', 'c1', undefined, true],
    ['an empty conversation id', 'c1', '', true],
    ['a null conversation id', 'c1', null, true],
  ])('%s', (_name, current, messageConversation, shown) => {
    openConnection();
    page.store.update({ currentConversationId: current, step: 'busy' });
    const extra = messageConversation === undefined ? {} : { conversationId: messageConversation };
    handleWorkerMessage({ type: 'agent_step', text: 'step', ...extra });
    handleWorkerMessage({ type: 'chat_chunk', streamId: 's', delta: 'piece', ...extra });
    handleWorkerMessage({ type: 'chat', text: 'whole', ...extra });
    expect(bubbles().length).toBe(shown ? 2 : 0);
    expect(stepText()).toBe(shown ? '' : 'busy');
    handleWorkerMessage({ type: 'agent_step', text: 'step', ...extra });
    expect(stepText()).toBe(shown ? 'step' : 'busy');
  });

  it('does not filter result and task_result', () => {
    openConnection();
    page.store.update({ currentConversationId: 'c1' });
    handleWorkerMessage({ type: 'result', conversationId: 'c2', result: { text: 'r' } });
    handleWorkerMessage({ type: 'task_result', conversationId: 'c2', result: 't' });
    expect(bubbles().length).toBe(2);
  });
});

describe('desktop status and settings', () => {
  it.each([
    ['online with a version', { online: true, launcherVersion: '2.0.1' }, '1.0.0', true, '2.0.1'],
    ['online without a version keeps the old one', { online: true }, '1.0.0', true, '1.0.0'],
    ['online with an empty version keeps the old one', { online: 1, launcherVersion: '' }, '1.0.0', true, '1.0.0'],
    ['offline clears the version', { online: false, launcherVersion: '2.0.1' }, '1.0.0', false, null],
    ['missing online counts as offline', {}, '1.0.0', false, null],
  ])('%s', (_name, fields, previous, online, version) => {
    openConnection();
    page.store.update({ launcherVersion: previous });
    handleWorkerMessage({ type: 'desktop_status', ...fields });
    expect(state().desktopOnline).toBe(online);
    expect(state().launcherVersion).toBe(version);
  });

  it('shows the launcher line in the account panel while it is open', () => {
    openConnection();
    handleWorkerMessage({ type: 'desktop_status', online: true, launcherVersion: '1.0.0' });
    expect(document.querySelector('.acct-backdrop')).toBeNull();
    page.actions.openAccountPanel();
    handleWorkerMessage({ type: 'desktop_status', online: true, launcherVersion: '2.0.1' });
    expect(document.querySelector('[data-act="launcher"] .acct-item-sub').textContent).toBe('Launcher v2.0.1');
    handleWorkerMessage({ type: 'desktop_status', online: false });
    expect(document.querySelector('[data-act="launcher"]')).toBeNull();
  });

  it('org_settings stores booleans and moves the open settings page switches', () => {
    localStorage.setItem('nm_set_autoApprove', '1');
    openConnection();
    page.actions.openSettings();
    expect(document.getElementById('set-autonomous').checked).toBe(true);
    handleWorkerMessage({ type: 'org_settings', autonomous: false, autoApprove: 'yes' });
    expect(localStorage.getItem('nm_set_autonomous')).toBe('0');
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('1');
    expect(document.getElementById('set-autonomous').checked).toBe(false);
    expect(document.getElementById('set-autoapprove').checked).toBe(true);
  });
});
