// The keyboard shortcuts, the menu items that run them, the start at login
// and the hidden start, in the real program. Keys go to the window with
// xdotool; the sandbox's record and the screen tell what happened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { binary } from './lib/app.mjs';
import { until } from './lib/processes.mjs';
import { mark, record, waitFor } from './lib/sandbox.mjs';
import { readRegion, showsChatView, showsSettingsPage, showsShortcutsOverlay } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();
const run = promisify(execFile);

let app;
let user;

const showsBareChatView = (file) => showsChatView(file, { tolerance: 3 });

// Sends `text` from the composer, which must have the keyboard, and waits
// for the whole reply; returns the frame the worker received.
// A new conversation's reply is followed by the list that names it.
async function sendAndWaitForReply(text, { newConversation = false } = {}) {
  const since = await mark();
  await app.type(text);
  await app.key('Return');
  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': text });
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
  if (newConversation) await waitFor({ since, kind: 'ws', direction: 'out', type: 'convo_list' });
  return sent;
}

async function latestConversationIds() {
  const lists = await record({ kind: 'ws', direction: 'out', type: 'convo_list' });
  return lists.at(-1).frame.conversations.map((conversation) => String(conversation.id));
}

// A digest of the sidebar's list in a steady screenshot: the text size
// changes it, and unlike the messages it never scrolls, so the same size
// draws it pixel for pixel alike.
async function sidebarList(name) {
  const file = await app.steadyScreenshot(name);
  const pixels = JSON.stringify(await readRegion(file, { x: 0, y: 130, width: 240, height: 200 }));
  return createHash('sha256').update(pixels).digest('hex');
}

test('signs in and starts two conversations, the second after Ctrl+N', async () => {
  app = await stage.app().launch();
  user = new User(app);
  await user.waitForSignInScreen('shortcuts-01-sign-in');
  await app.key('Tab', 'Tab', 'Return');
  await user.waitForChatView('shortcuts-02-signed-in');

  const first = await sendAndWaitForReply('First conversation', { newConversation: true });
  const created = await record({ kind: 'ws', direction: 'out', type: 'convo_created' });
  assert.equal(created.length, 1);
  assert.equal(first.frame.conversationId ?? '', '');

  // Ctrl+N: the next message starts a conversation of its own.
  await app.key('ctrl+n');
  const second = await sendAndWaitForReply('Second conversation', { newConversation: true });
  assert.equal(second.frame.conversationId ?? '', '', 'Ctrl+N started a new chat');
  assert.equal((await record({ kind: 'ws', direction: 'out', type: 'convo_created' })).length, 2);
});

test('Ctrl+Page Up and Ctrl+Page Down open the neighbouring conversations', async () => {
  const ids = await latestConversationIds();
  assert.ok(ids.length >= 2, 'the sidebar lists at least the two new conversations');
  const created = await record({ kind: 'ws', direction: 'out', type: 'convo_created' });
  const current = String(created.at(-1).frame.id);
  const index = ids.indexOf(current);
  assert.notEqual(index, -1);
  const [away, back] = index === 0 ? ['ctrl+Next', 'ctrl+Prior'] : ['ctrl+Prior', 'ctrl+Next'];
  const other = ids[index === 0 ? 1 : index - 1];

  let since = await mark();
  await app.key(away);
  const opened = await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_history' });
  assert.equal(String(opened.frame.conversationId), other);

  since = await mark();
  await app.key(back);
  const reopened = await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_history' });
  assert.equal(String(reopened.frame.conversationId), current);
});

test('Ctrl+L puts the keyboard back in the composer', async () => {
  // Shift+Tab leaves the composer for the sidebar toggle.
  await app.key('shift+Tab');
  await app.key('ctrl+l');
  const sent = await sendAndWaitForReply('Back in the composer');
  assert.equal(sent.frame.text, 'Back in the composer');
});

test('Ctrl+, opens the settings and Ctrl+? the shortcuts, each closed by Escape', async () => {
  await app.key('ctrl+comma');
  await user.waitUntilShown(showsSettingsPage, 'the settings page, opened with Ctrl+,');
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view with the settings closed');

  await app.key('ctrl+question');
  await user.waitUntilShown(showsShortcutsOverlay, 'the shortcuts overlay, opened with Ctrl+?');
  await app.steadyScreenshot('shortcuts-03-overlay');
  // Over the overlay, Ctrl+, does nothing.
  await app.key('ctrl+comma');
  await user.waitUntilShown(showsShortcutsOverlay, 'the shortcuts overlay still');
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view with the overlay closed');
});

test('Ctrl+=, Ctrl+- and Ctrl+0 change the text size and put it back', async () => {
  const normal = await sidebarList('shortcuts-04-text-normal');
  await app.key('ctrl+equal');
  const larger = await sidebarList('shortcuts-05-text-larger');
  assert.notEqual(larger, normal);
  await app.key('ctrl+0');
  assert.equal(await sidebarList('shortcuts-06-text-reset'), normal);
  await app.key('ctrl+minus');
  const smaller = await sidebarList('shortcuts-07-text-smaller');
  assert.notEqual(smaller, normal);
  assert.notEqual(smaller, larger);
  await app.key('ctrl+0');
  assert.equal(await sidebarList('shortcuts-08-text-reset'), normal);
});

test('the menu items run the same shortcuts', async () => {
  await app.activateWindowAction('shortcut', 'shortcuts');
  await user.waitUntilShown(showsShortcutsOverlay, 'the shortcuts overlay, from the menu');
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view again');
  await app.activateWindowAction('shortcut', 'settings');
  await user.waitUntilShown(showsSettingsPage, 'the settings page, from the menu');
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view after the settings');
});

test('the start-at-login switch writes and removes the autostart entry', async () => {
  const entry = join(app.home, 'config', 'autostart', 'com.hollyfern.nomaridesktop.desktop');
  assert.equal(existsSync(entry), false);
  await app.key('ctrl+comma');
  await user.waitUntilShown(showsSettingsPage, 'the settings page');
  // The back button has the focus; Shift+Tab goes round to the last switch.
  await app.key('shift+Tab', 'space');
  await until(() => existsSync(entry), { what: 'the autostart entry' });
  const text = readFileSync(entry, 'utf8');
  assert.match(text, /^\[Desktop Entry\]\n/);
  assert.ok(text.includes(`\nExec=${app.executable} --hidden\n`), text);

  await app.key('space');
  await until(() => !existsSync(entry), { what: 'the autostart entry to go' });
  await app.key('Escape');
  await user.waitUntilShown(showsBareChatView, 'the chat view');
  assert.equal(await app.quit(), 0);
});

test('a start with --hidden maps no window until the program is started again', async () => {
  const hidden = stage.app();
  const since = await mark();
  await hidden.launch({ args: ['--hidden'] , hidden: true });
  // The page boots without a window: its update check reaches the server.
  await waitFor({ since, kind: 'http', path: '/desktop/latest.json' });
  assert.equal(hidden.process.exitCode, null);
  assert.equal(await hidden.isVisible(), false, 'no window is mapped');

  assert.equal(await hidden.relaunch(), 0, 'the second start hands over and ends');
  hidden.window = await until(() => hidden.findWindow({ onlyVisible: true }), { what: 'the window to show' });
  await new User(hidden).waitForSignInScreen('shortcuts-09-hidden-then-shown');
  assert.equal(await hidden.quit(), 0);
});

test('--help names the hidden start', async () => {
  const { stdout } = await run(binary, ['--help']);
  assert.match(stdout, /--hidden/);
});
