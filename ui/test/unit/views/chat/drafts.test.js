// One draft per conversation, as the user meets it: the composer keeps what
// was typed with the conversation it was typed in, the sidebar marks those
// rows, and the drafts outlive the page in web storage.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { textFor } from '../../../../src/text/i18n.js';
import { DRAFT_WRITE_BOUND_MS } from '../../../../src/actions/draft-keeper.js';
import { FakeSocket } from '../../../support/fake-socket.js';
import { $, $$, endTestPage, pressKey, startChatPage } from '../../../support/page.js';

const KIM = { name: 'Kim', email: 'kim@example.test' };
const CONVERSATIONS = [
  { id: 'a', title: 'Alpha' },
  { id: 'b', title: 'Beta' },
];

let page;
let socket;

// A signed-in page on the chat screen in `orgId`, over what an earlier run
// left in web storage.
function openChat({ storage = {}, user = KIM, orgId = 'org-1', language = 'en' } = {}) {
  ({ socket, ...page } = startChatPage(
    { user, orgId, conversations: CONVERSATIONS },
    { storage: { nm_lang: language, ...storage } },
  ));
  socket.sent.length = 0;
}

afterEach(() => {
  endTestPage();
  vi.useRealTimers();
});

const state = () => page.store.state;
const composer = () => $('#inp');

// Types as the user does: the text area changes, then says so.
function type(text) {
  composer().value += text;
  composer().dispatchEvent(new Event('input', { bubbles: true }));
}

const open = (id) => $(`.sb-row[data-id="${id}"]`).click();
const newChat = () => $('#newchat').click();
const caret = () => [composer().selectionStart, composer().selectionEnd];
const markedRows = () => $$('#convos .sb-row.has-draft').map((row) => row.dataset.id);
const storedDrafts = () => Object.keys({ ...localStorage }).filter((key) => key.startsWith('nm_draft:')).sort();
// What web storage holds now, as the next start would find it.
const leftInStorage = () => ({ ...localStorage });

describe('the composer holds the draft of the conversation on screen', () => {
  it('opening another conversation keeps the text with the old one; going back brings it with the caret at its end', () => {
    openChat();
    open('a');
    type('half a thought');
    open('b');
    expect(composer().value).toBe('');
    type('for beta');
    open('a');
    expect(composer().value).toBe('half a thought');
    expect(caret()).toEqual([14, 14]);
    open('b');
    expect(composer().value).toBe('for beta');
  });

  it('Enter sends into the conversation on screen only what was typed there', () => {
    openChat();
    open('a');
    type('meant for alpha');
    open('b');
    type('hello beta');
    pressKey(composer(), 'Enter');
    expect(socket.sentOfType('chat').map(({ text, conversationId }) => [text, conversationId])).toEqual([['hello beta', 'b']]);
    expect(composer().value).toBe('');
    open('a');
    expect(composer().value).toBe('meant for alpha');
  });

  it('the new chat keeps a draft of its own', () => {
    openChat();
    type('a new idea');
    open('a');
    expect(composer().value).toBe('');
    newChat();
    expect(composer().value).toBe('a new idea');
  });

  it('sending clears the draft; what is typed before the worker names the new conversation stays with it', () => {
    openChat();
    type('first message');
    pressKey(composer(), 'Enter');
    expect(state().drafts['']).toBeUndefined();
    type('and a second');
    socket.deliver({ type: 'convo_created', id: 'c-new' });
    expect(state().currentConversationId).toBe('c-new');
    expect(composer().value).toBe('and a second');
    expect(state().drafts['c-new']).toBe('and a second');
    newChat();
    expect(composer().value).toBe('');
  });
});

describe('the sidebar marks the rows that hold a draft', () => {
  it('marks a row once it holds text, names the mark in the page language, and drops it when the draft goes', () => {
    openChat();
    open('a');
    type('  ');
    expect(markedRows()).toEqual([]);
    type('x');
    expect(markedRows()).toEqual(['a']);
    open('b');
    const row = $('.sb-row[data-id="a"]');
    expect(row.textContent).toBe(`Alpha ${textFor('en', 'draftMark')}`);
    expect(row.querySelector('.sb-draft .visually-hidden').textContent).toBe('Draft');
    expect(row.querySelector('svg').getAttribute('aria-hidden')).toBe('true');
    page.actions.changeLanguage('ja');
    expect($('.sb-row[data-id="a"] .visually-hidden').textContent).toBe(textFor('ja', 'draftMark'));
    open('a');
    composer().value = '';
    composer().dispatchEvent(new Event('input', { bubbles: true }));
    expect(markedRows()).toEqual([]);
  });

  it('does not draw the list again for each key typed', () => {
    openChat();
    open('a');
    type('x');
    const list = $('#convos').innerHTML;
    const row = $('.sb-row[data-id="a"]');
    type('yz');
    expect($('.sb-row[data-id="a"]')).toBe(row);
    expect($('#convos').innerHTML).toBe(list);
  });
});

describe('drafts are written to web storage', () => {
  it('within a second of a change while typing goes on, and once typing pauses', () => {
    vi.useFakeTimers();
    openChat();
    open('a');
    for (let key = 0; key < 12; key += 1) {
      type('k');
      vi.advanceTimersByTime(DRAFT_WRITE_BOUND_MS / 10);
    }
    // Typing never paused, yet the first keys are stored.
    expect(storedDrafts()).toHaveLength(1);
    const stored = JSON.parse(localStorage.getItem(storedDrafts()[0]));
    expect(stored.text.length).toBeGreaterThanOrEqual(2);
    type('!');
    vi.advanceTimersByTime(DRAFT_WRITE_BOUND_MS);
    expect(JSON.parse(localStorage.getItem(storedDrafts()[0])).text).toBe(`${'k'.repeat(12)}!`);
  });

  it('at once when another conversation is opened or the page is hidden', () => {
    vi.useFakeTimers();
    openChat();
    open('a');
    type('switching away');
    open('b');
    expect(storedDrafts()).toHaveLength(1);
    type('hiding');
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(storedDrafts()).toHaveLength(2);
  });

  it('and come back at the next start, after a crash, for the same account and workspace only', () => {
    vi.useFakeTimers();
    openChat();
    type('new chat words');
    open('a');
    type('alpha words');
    vi.advanceTimersByTime(DRAFT_WRITE_BOUND_MS);
    // No flush: the page ends as a crash ends it.
    const left = leftInStorage();

    openChat({ storage: left });
    expect(composer().value).toBe('new chat words');
    expect(markedRows()).toEqual(['a']);
    open('a');
    expect(composer().value).toBe('alpha words');

    openChat({ storage: left, orgId: 'org-2' });
    expect(composer().value).toBe('');
    expect(markedRows()).toEqual([]);
    openChat({ storage: left, user: { name: 'Lee', email: 'lee@example.test' } });
    expect(composer().value).toBe('');
  });

  it('a workspace switch keeps each workspace\'s drafts', async () => {
    openChat();
    page.native.on('get_worker_token', () => 'token-2');
    page.store.update({ workspaces: [{ id: 'org-1', name: 'One' }, { id: 'org-2', name: 'Two' }] });
    open('a');
    type('in one');
    await page.actions.switchWorkspace('org-2');
    FakeSocket.latest().acceptConnection();
    expect(state().drafts).toEqual({});
    await page.actions.switchWorkspace('org-1');
    FakeSocket.latest().acceptConnection();
    FakeSocket.latest().deliver({ type: 'convo_list', conversations: CONVERSATIONS });
    expect(markedRows()).toEqual(['a']);
    open('a');
    expect(composer().value).toBe('in one');
  });

  it('signing out deletes that account\'s drafts, in every workspace, and no other account\'s', async () => {
    const lees = { name: 'Lee', email: 'lee@example.test' };
    openChat({ user: lees });
    type('lee keeps this');
    page.drafts.flush();
    let left = leftInStorage();
    openChat({ storage: left, orgId: 'org-2' });
    type('kim in two');
    page.drafts.flush();
    left = leftInStorage();
    openChat({ storage: left });
    type('kim in one');
    await page.actions.signOut();
    expect(state().drafts).toEqual({});
    expect(storedDrafts()).toEqual([`nm_draft:${JSON.stringify(['lee@example.test', 'org-1', ''])}`]);
  });
});

describe('a message handed back unsent', () => {
  it('returns to the draft of the conversation it was sent in, whichever is on screen', () => {
    openChat();
    open('a');
    type('to alpha');
    pressKey(composer(), 'Enter');
    open('b');
    type('typed in beta');
    socket.close();
    expect(composer().value).toBe('typed in beta');
    expect(markedRows()).toEqual(['a', 'b']);
    expect(state().drafts.a).toBe('to alpha');
    expect($('#unsent').hidden).toBe(false);
  });

  it('goes ahead of what was typed since in its own conversation', () => {
    openChat();
    open('a');
    type('lost');
    pressKey(composer(), 'Enter');
    type('typed since');
    socket.close();
    expect(composer().value).toBe('lost\n\ntyped since');
    expect(caret()).toEqual([17, 17]);
  });
});
