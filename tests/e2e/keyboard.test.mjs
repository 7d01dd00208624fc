// The user's day with the keyboard alone, no pointer at all: sign-in, a
// message and its reply, the account panel, another workspace, a new
// workspace, a setting, and sign-out. Every step is keys sent to the
// program's window; the sandbox's record and the screen tell what happened.
// Each step goes on from where the last one left the focus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consentPages, mark, record, sandboxState, waitFor } from './lib/sandbox.mjs';
import { showsAccountPanel, showsChatView, showsCreationDialog, showsSettingsPage } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

let app;
let user;
// Filled in as the day goes on.
const seen = {};

// The chat view with no overlay over it, not even the end of a fade.
const showsBareChatView = (file) => showsChatView(file, { tolerance: 3 });

// The conversations the sidebar lists once the page has drawn the latest
// list the worker sent on the current connection.
async function listedConversations() {
  const lists = await record({ kind: 'ws', direction: 'out', type: 'convo_list', connection: seen.connection });
  const latest = lists.at(-1);
  assert.ok(latest, 'the worker has sent the conversation list');
  await user.waitUntilShown(showsBareChatView, 'the chat view with its list');
  return latest.frame.conversations.length;
}

// From the composer, which has the focus whenever the chat view is drawn,
// back through the message list (the Copy button under each message on
// screen, none of these replies having a code block, and one stop more for
// a list that holds messages), the sidebar toggle, the conversation rows
// and the new-chat button to the account line, and Enter on it.
async function openAccountPanelFromComposer({ messagesOnScreen = 0 } = {}) {
  const rows = await listedConversations();
  const listStops = messagesOnScreen === 0 ? 0 : messagesOnScreen + 1;
  await app.key(...Array(listStops + 3 + rows).fill('shift+Tab'));
  await app.key('Return');
  await user.waitUntilShown(showsAccountPanel, 'the account panel, opened with Enter');
}

// The panel puts the focus on its first control, and Tab goes round it:
// Shift+Tab from the first reaches the last item (log out), then settings.
const FROM_LAST = { logout: 1, settings: 2 };

async function pickFromPanelEnd(item) {
  await app.key(...Array(FROM_LAST[item]).fill('shift+Tab'), 'Return');
}

async function waitForConnectionTo(orgId, since) {
  const opened = await waitFor({ since, kind: 'ws-event', event: 'open', orgId });
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_list', connection: opened.connection });
  seen.connection = opened.connection;
  return opened;
}

test('signs in with Tab and Enter on the Google button', async () => {
  app = await stage.app().launch();
  user = new User(app);
  await user.waitForSignInScreen('keyboard-01-sign-in');
  const since = await mark();

  // Nothing has the focus yet: the first Tab reaches Apple, the second Google.
  await app.key('Tab', 'Tab', 'Return');

  await waitForConnectionTo('ws-hollyfern', since);
  assert.equal(consentPages(app).length, 1, 'one consent page opened in the browser');
  await user.waitForChatView('keyboard-02-signed-in');
});

test('types a message in the focused composer and gets the reply', async () => {
  const since = await mark();
  await app.type('Plan the launch review');
  await app.key('Return');

  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(sent.frame.text, 'Plan the launch review');
  const created = await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_created' });
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.conversationId': created.frame.id, 'frame.done': 'true' });
  await waitFor({ since: created.seq, kind: 'ws', direction: 'out', type: 'convo_list' });
  await app.steadyScreenshot('keyboard-03-reply');
});

test('opens the account panel from the account line and switches workspace with Enter on its row', async () => {
  // The message sent and its reply.
  await openAccountPanelFromComposer({ messagesOnScreen: 2 });
  await app.steadyScreenshot('keyboard-04-account-panel');
  const since = await mark();

  // The focus starts on the first other workspace's row.
  await app.key('Return');

  await waitForConnectionTo('ws-design', since);
  await user.waitUntilShown(showsBareChatView, 'the chat view of the other workspace');
  await app.steadyScreenshot('keyboard-05-other-workspace');
});

test('creates a workspace from the panel\'s create item and the dialog\'s name field', async () => {
  await openAccountPanelFromComposer();
  const since = await mark();
  // In Design Studio: one other workspace's row, then billing, then create.
  await app.key('Tab', 'Tab', 'Return');
  await user.waitUntilShown(showsCreationDialog, 'the creation dialog, opened with Enter');
  await app.type('Keyboard Guild');
  await app.key('Return');

  const creation = await waitFor({ since, kind: 'http', method: 'POST', path: '/api/workspaces' });
  assert.deepEqual(creation.json, { name: 'Keyboard Guild' });
  const { workspaces } = await sandboxState();
  const created = Object.values(workspaces).find((workspace) => workspace.name === 'Keyboard Guild');
  assert.ok(created, 'the service holds the new workspace');
  seen.createdWorkspace = created.id;
  await waitForConnectionTo(created.id, since);
  await app.steadyScreenshot('keyboard-06-new-workspace');
});

test('opens settings, flips the autonomous switch with Space, and Escape goes back', async () => {
  await openAccountPanelFromComposer();
  await pickFromPanelEnd('settings');
  await user.waitUntilShown(showsSettingsPage, 'the settings page, opened with Enter');
  const since = await mark();

  // The back button has the focus; the autonomous switch is next.
  await app.key('Tab', 'space');

  const change = await waitFor({ since, kind: 'ws', direction: 'in', type: 'set_autonomous' });
  assert.deepEqual(change.frame, { type: 'set_autonomous', value: false, orgId: seen.createdWorkspace });
  await app.steadyScreenshot('keyboard-07-settings-changed');
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view with the settings page closed');
});

test('signs out from the panel, reached again from the account line that Escape gave the focus back to', async () => {
  const since = await mark();
  // Closing the settings page put the focus back on the account line.
  await app.key('Return');
  await user.waitUntilShown(showsAccountPanel, 'the account panel, opened again with Enter');
  await pickFromPanelEnd('logout');

  await user.waitForSignInScreen('keyboard-08-signed-out');
  await waitFor({ since, kind: 'ws-event', event: 'close', connection: seen.connection });
  assert.equal(await app.quit(), 0);
});
