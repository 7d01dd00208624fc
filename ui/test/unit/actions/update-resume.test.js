// Back where the user was after the update's restart: the page before the
// restart leaves a resume point and its drafts, the page after it opens the
// same conversation with its draft. Each start is a fresh page over what the
// last one left in web storage, as in the program.
import { afterEach, describe, expect, it } from 'vitest';
import { bootPage } from '../../../src/main.js';
import { RESUME_POINT_LIFETIME_MS } from '../../../src/actions/update-resume.js';
import { FakeSocket } from '../../support/fake-socket.js';
import { deferred, refuse, settle } from '../../support/native-stand-in.js';
import { $, endTestPage, startTestPage } from '../../support/page.js';

const ACCOUNT = {
  name: 'Kim',
  email: 'kim@example.test',
  wsName: 'Design',
  workspaces: [{ id: 'w1', name: 'One' }, { id: 'w2', name: 'Two' }],
};
const CONVERSATIONS = [{ id: 'a', title: 'Alpha' }, { id: 'b', title: 'Beta' }];
const SESSION = { nm_lang: 'en', nm_org: 'w1', nm_email: ACCOUNT.email };

let page;

afterEach(() => endTestPage());

const state = () => page.store.state;

/**
 * Starts the program's page over `storage` with the session token stored:
 * the restore connects, the worker lists `conversations`. `update` answers
 * the update check (never, unless given).
 */
async function start(storage, { update = () => new Promise(() => {}), account = ACCOUNT, conversations = CONVERSATIONS } = {}) {
  page = startTestPage({ storage: { ...storage, nm_jwt: 'J' } });
  page.native.on('updater.check', update);
  page.native.on('get_worker_token', () => 'T');
  page.native.on('get_account', () => account);
  await bootPage(page);
  const socket = FakeSocket.latest();
  socket.acceptConnection();
  socket.deliver({ type: 'convo_list', conversations });
  return socket;
}

const type = (text) => {
  $('#inp').value = text;
  $('#inp').dispatchEvent(new Event('input', { bubbles: true }));
};

// What web storage holds, as the next start finds it.
const leftInStorage = () => ({ ...localStorage });

// A first run that opens Beta, types in it and then takes an update;
// returns what it left and the restart's call.
async function runUntilUpdateRestart() {
  const check = deferred();
  const restarted = deferred();
  await start(SESSION, { update: () => check.promise });
  page.native.on('updater.download_and_install', () => null);
  page.native.on('process.restart', () => {
    restarted.resolve({ ...localStorage });
    return null;
  });
  page.actions.openConversation('b');
  type('half-written reply');
  // No pause in the typing: the draft is not written yet when the update comes.
  check.resolve({ rid: 1, version: '9.9.9' });
  return restarted.promise;
}

describe('the update restart', () => {
  it('leaves a resume point and the drafts before it asks for the restart; the next start reopens the conversation with its draft', async () => {
    const left = await runUntilUpdateRestart();
    expect(JSON.parse(left.nm_resume)).toMatchObject({ account: ACCOUNT.email, workspace: 'w1', conversationId: 'b' });

    const socket = await start(left);
    expect(state().currentConversationId).toBe('b');
    expect(socket.sentOfType('convo_history')).toEqual([{ type: 'convo_history', conversationId: 'b' }]);
    expect($('#inp').value).toBe('half-written reply');
    expect(localStorage.getItem('nm_resume')).toBeNull();

    // Taken once: the start after that is an ordinary one.
    const again = await start(leftInStorage());
    expect(state().currentConversationId).toBe('');
    expect(again.sentOfType('convo_history')).toEqual([]);
  });

  it('a refused restart takes the resume point back', async () => {
    const check = deferred();
    await start(SESSION, { update: () => check.promise });
    page.native.on('updater.download_and_install', () => null);
    page.native.on('process.restart', refuse('no'));
    page.actions.openConversation('a');
    check.resolve({ rid: 1 });
    await settle();
    expect(page.native.commandNames()).toContain('process.restart');
    expect(localStorage.getItem('nm_resume')).toBeNull();
  });

  it('an ordinary start opens no conversation', async () => {
    const socket = await start(SESSION);
    expect(state().currentConversationId).toBe('');
    expect(socket.sentOfType('convo_history')).toEqual([]);
  });
});

describe('a resume point that does not apply is ignored, and taken all the same', () => {
  const point = (changes) => JSON.stringify({ account: ACCOUNT.email, workspace: 'w1', conversationId: 'b', savedAt: Date.now(), ...changes });

  it.each([
    ['stale', point({ savedAt: Date.now() - RESUME_POINT_LIFETIME_MS - 1000 }), {}],
    ['from the future', point({ savedAt: Date.now() + 10 * 60 * 1000 }), {}],
    ['another account\'s', point({ account: 'lee@example.test' }), {}],
    ['another workspace\'s', point({ workspace: 'w2' }), {}],
    ['of a conversation the workspace no longer lists', point(), { conversations: [{ id: 'a' }] }],
    ['not JSON', '{"account":', {}],
    ['the wrong shape', JSON.stringify(['kim', 'w1', 'b']), {}],
    ['without a time', JSON.stringify({ account: ACCOUNT.email, workspace: 'w1', conversationId: 'b' }), {}],
    ['with an id that is not a string', point({ conversationId: 7 }), {}],
    ['huge', point({ pad: 'x'.repeat(100_000) }), {}],
  ])('%s', async (_name, stored, options) => {
    const socket = await start({ ...SESSION, nm_resume: stored }, options);
    expect(state().screen?.name).toBe('chat');
    expect(state().currentConversationId).toBe('');
    expect(socket.sentOfType('convo_history')).toEqual([]);
    expect(localStorage.getItem('nm_resume')).toBeNull();
  });

  it('when the user opens a conversation before the list comes', async () => {
    page = startTestPage({ storage: { ...SESSION, nm_jwt: 'J', nm_resume: point() } });
    page.native.on('updater.check', () => new Promise(() => {}));
    page.native.on('get_worker_token', () => 'T');
    page.native.on('get_account', () => ACCOUNT);
    await bootPage(page);
    const socket = FakeSocket.latest();
    socket.acceptConnection();
    page.actions.openConversation('a');
    socket.deliver({ type: 'convo_list', conversations: CONVERSATIONS });
    expect(state().currentConversationId).toBe('a');
    expect(socket.sentOfType('convo_history')).toEqual([{ type: 'convo_history', conversationId: 'a' }]);
  });
});
