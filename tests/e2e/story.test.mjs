// One user's day with the real program, in order: first start and sign-in,
// chatting, a second conversation, another workspace, a new workspace, a
// setting, the window closed and shown again, Quit and a start that restores
// the session, and sign-out. Each step goes on from where the last one left
// the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/processes.mjs';
import { SANDBOX_ORIGIN, consentPages, mark, record, sandboxState, waitFor, workerTokenRequestsSince } from './lib/sandbox.mjs';
import { showsSignInScreen } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

let app;
let user;
// Filled in as the story goes on.
const seen = {};

// Starts the program, over the home of an earlier start if one is given.
async function launch(home) {
  app = await stage.app({ home }).launch();
  user = new User(app);
}

// Waits for the program to open a sandbox page at `path` in the browser
// after the first `callsBefore` calls, and returns that page's query.
async function pageOpenedInBrowser(path, callsBefore, what) {
  const url = await until(() => app.browserCalls().slice(callsBefore)
    .find((each) => each.startsWith(`${SANDBOX_ORIGIN}${path}?`)), { what });
  return new URL(url).searchParams;
}

async function waitForReplyDone(since, conversationId) {
  return waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.conversationId': conversationId, 'frame.done': 'true' });
}

test('a first start shows the sign-in screen, and Google sign-in in the browser opens the chat', async () => {
  await launch();
  const since = await mark();
  await user.waitForSignInScreen('story-01-first-start');

  await user.pressGoogleButton();

  const opened = await waitFor({ since, kind: 'ws-event', event: 'open' });
  assert.equal(opened.orgId, 'ws-hollyfern', 'the first workspace the service lists');
  const [exchange] = await record({ since, kind: 'http', path: '/api/auth/google/desktop' });
  assert.equal(exchange.status, 200);
  const [tokenRequest] = await workerTokenRequestsSince(since);
  assert.deepEqual(tokenRequest.json, { orgId: 'ws-hollyfern' });
  assert.match(tokenRequest.headers.authorization, /^Bearer sbx-jwt-/);

  const [register, list] = await until(async () => {
    const frames = await record({ since, kind: 'ws', direction: 'in', connection: opened.connection });
    return frames.length >= 2 ? frames : null;
  }, { what: 'the first two frames' });
  assert.deepEqual(register.frame, { type: 'register', role: 'mobile' });
  assert.deepEqual(list.frame, { type: 'convo_list' });
  assert.equal(consentPages(app).length, 1, 'one consent page opened in the browser');

  seen.connection = opened.connection;
  await user.waitForChatView('story-02-signed-in');
});

test('a message gets a reply streamed in pieces, in a conversation the service starts', async () => {
  const since = await mark();
  await user.send('Plan the launch review');

  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(sent.frame.text, 'Plan the launch review');
  assert.equal(sent.frame.orgId, 'ws-hollyfern');
  assert.equal(sent.frame.conversationId, '', 'a new conversation has no id yet');
  assert.deepEqual(Object.keys(sent.frame), ['type', 'id', 'text', 'orgId', 'deptId', 'conversationId', 'issuedAt']);

  const created = await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_created' });
  seen.firstConversation = created.frame.id;
  // Adopting the new id asks for the list again.
  await waitFor({ since: created.seq, kind: 'ws', direction: 'in', type: 'convo_list' });
  await waitForReplyDone(since, seen.firstConversation);
  await app.steadyScreenshot('story-03-streamed-reply');
});

test('the new-chat button starts a second conversation, and the first opens again from the sidebar', async () => {
  let since = await mark();
  await user.startNewChat();
  await user.send('Summarise the week');

  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': 'Summarise the week' });
  assert.equal(sent.frame.conversationId, '');
  const created = await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_created' });
  assert.notEqual(created.frame.id, seen.firstConversation);
  await waitForReplyDone(since, created.frame.id);
  await waitFor({ since: created.seq, kind: 'ws', direction: 'out', type: 'convo_list' });

  await app.steadyScreenshot('story-04-second-conversation');

  // Most recent first: the second conversation, then the first.
  since = await mark();
  await user.openConversation(1);
  const asked = await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_history' });
  assert.equal(asked.frame.conversationId, seen.firstConversation);
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_history' });

  // What is typed now belongs to the conversation on screen.
  await user.clickComposer();
  await user.send('And the follow-up');
  const followUp = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(followUp.frame.conversationId, seen.firstConversation);
  await waitForReplyDone(since, seen.firstConversation);
  await app.steadyScreenshot('story-05-first-conversation-again');
});

test('the billing item opens the workspace\'s billing page in the browser', async () => {
  const browserCallsBefore = app.browserCalls().length;
  // In Hollyfern Lab the user is the owner and the desktop agent is online.
  await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
  await app.steadyScreenshot('story-06-account-panel');
  await user.pickInAccountPanel('billing');

  const query = await pageOpenedInBrowser('/ko/billing', browserCallsBefore, 'the billing page');
  assert.equal(query.get('org'), 'ws-hollyfern');
  assert.match(query.get('t'), /^sbx-jwt-/);
});

test('picking another workspace in the account panel connects the worker for it', async () => {
  const since = await mark();
  await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
  await user.switchToWorkspaceRow(0);

  const opened = await waitFor({ since, kind: 'ws-event', event: 'open' });
  assert.equal(opened.orgId, 'ws-design');
  const [tokenRequest] = await workerTokenRequestsSince(since);
  assert.deepEqual(tokenRequest.json, { orgId: 'ws-design' });
  const closed = await waitFor({ since, kind: 'ws-event', event: 'close', connection: seen.connection });
  assert.ok(closed, 'the old workspace\'s connection is closed');
  await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_list', connection: opened.connection });
  seen.connection = opened.connection;
  await app.steadyScreenshot('story-07-other-workspace');
});

test('creating a workspace opens its set-up page in the browser and switches to it', async () => {
  const since = await mark();
  const browserCallsBefore = app.browserCalls().length;
  // In Design Studio the user is an admin and the desktop agent is offline.
  await user.openAccountPanel({ manager: true, launcher: false, otherWorkspaces: 1 });
  await user.createWorkspace('Research Guild');
  await app.screenshot('story-08-creating');

  const creation = await waitFor({ since, kind: 'http', method: 'POST', path: '/api/workspaces' });
  assert.deepEqual(creation.json, { name: 'Research Guild' });
  const opened = await waitFor({ since, kind: 'ws-event', event: 'open' });
  const { workspaces } = await sandboxState();
  const created = Object.values(workspaces).find((workspace) => workspace.name === 'Research Guild');
  assert.ok(created, 'the service holds the new workspace');
  assert.equal(opened.orgId, created.id, 'the worker is connected for the new workspace');
  seen.createdWorkspace = created.id;

  const query = await pageOpenedInBrowser('/api/auth/handoff', browserCallsBefore, 'the handoff page');
  assert.equal(query.get('ws'), created.id);
  assert.equal(query.get('next'), 'app');
  assert.equal(query.get('locale'), 'ko');
  assert.match(query.get('t'), /^sbx-jwt-/);
  await app.steadyScreenshot('story-09-new-workspace');
});

test('flipping the autonomous-work switch in settings tells the worker', async () => {
  const since = await mark();
  // Settings sits at the same place whatever else the panel holds.
  await user.openAccountPanel({ manager: true, launcher: false, otherWorkspaces: 2 });
  await user.pickInAccountPanel('settings');
  await app.screenshot('story-10-settings');
  await user.flipAutonomousSwitch();

  const change = await waitFor({ since, kind: 'ws', direction: 'in', type: 'set_autonomous' });
  // A new workspace starts with autonomous work on.
  assert.deepEqual(change.frame, { type: 'set_autonomous', value: false, orgId: seen.createdWorkspace });
  await waitFor({ since: change.seq, kind: 'ws', direction: 'out', type: 'org_settings', 'frame.autonomous': 'false' });
  await app.screenshot('story-11-settings-changed');
  await user.pressEscape();
});

test('closing the window hides it; launching the program again shows the same session', async () => {
  const since = await mark();
  await app.key('ctrl+w');
  await until(async () => !(await app.isVisible()), { what: 'the window to hide' });
  assert.equal(app.process.exitCode, null);

  assert.equal(await app.relaunch(), 0);
  await until(() => app.isVisible(), { what: 'the window to show again' });
  // The worker connection stays as it was: the next message goes over the
  // connection opened before the window was hidden, and none opened or
  // closed meanwhile (a reloaded page would have had to open one first).
  const [connected] = (await record({ kind: 'ws-event', event: 'open' })).slice(-1);
  await user.clickComposer();
  await user.send('Still there?');
  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(sent.connection, connected.connection);
  assert.deepEqual(await record({ since, kind: 'ws-event' }), [], 'no connection opened or closed');
  const created = await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_created' });
  await waitForReplyDone(since, created.frame.id);
  const file = await app.steadyScreenshot('story-12-shown-again');
  assert.equal(await showsSignInScreen(file), false);
});

test('after Quit, the next start restores the session without signing in', async () => {
  assert.equal(await app.quit(), 0);
  const since = await mark();
  const consentPagesBefore = consentPages(app).length;

  await launch(app.home);

  const opened = await waitFor({ since, kind: 'ws-event', event: 'open' });
  assert.equal(opened.orgId, seen.createdWorkspace, 'the workspace in use at Quit');
  const [tokenRequest] = await workerTokenRequestsSince(since);
  assert.deepEqual(tokenRequest.json, { orgId: seen.createdWorkspace });
  await waitFor({ since, kind: 'ws', direction: 'in', type: 'register' });
  assert.equal(consentPages(app).length, consentPagesBefore, 'no sign-in in the browser');
  seen.connection = opened.connection;
  await user.waitForChatView('story-13-restored');
});

test('signing out shows the sign-in screen, and the next start asks to sign in again', async () => {
  let since = await mark();
  await user.openAccountPanel({ manager: true, launcher: false, otherWorkspaces: 2 });
  await user.pickInAccountPanel('logout');
  await user.waitForSignInScreen('story-14-signed-out');
  await waitFor({ since, kind: 'ws-event', event: 'close', connection: seen.connection });

  assert.equal(await app.quit(), 0);
  since = await mark();
  await launch(app.home);
  await user.waitForSignInScreen('story-15-start-after-sign-out');
  assert.deepEqual(await workerTokenRequestsSince(since), [], 'no session is left to restore');
  assert.equal(await app.quit(), 0);
});
