// Desktop notices of replies: the real program, signed in, against a
// stand-in notification service on the test's private session bus. A reply
// while the user has the window before them posts nothing; one while the
// window is hidden posts exactly one notice; clicking it shows the window on
// that conversation; coming back to the window takes the notice back. A
// reply's marks and entities show as written, both on a server that reads
// bodies as markup and on one that takes its place and reads plain text.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/processes.mjs';
import { expectEntry, mark, push, record, workerControl } from './lib/sandbox.mjs';
import { startNotificationDaemon } from './lib/notification-daemon.mjs';
import { useStage } from './lib/stage.mjs';
import { User } from './lib/user.mjs';

const stage = useStage({ keyring: false });

// Minji's seeded conversation in her first workspace.
const CONVERSATION = { id: 'cv-deploy', title: 'Deploy checklist' };

// What the stand-in says it can do: a server that reads notice bodies as
// markup, and one that shows them as plain text.
const READS_MARKUP = ['body', 'body-markup', 'actions'];
const READS_PLAIN_TEXT = ['body', 'body-hyperlinks', 'actions'];

// A reply whose plain text holds markup and an entity; the page shows them
// as written, and so must the desktop.
const MARKED_REPLY = 'See `<b>x</b>` &amp; <a href="file:///etc/passwd">x</a> <img src="file:///x"> 1 < 2';
const MARKED_REPLY_TEXT = 'See <b>x</b> &amp; <a href="file:///etc/passwd">x</a> <img src="file:///x"> 1 < 2';

let app;
let user;
let daemon;

after(() => daemon?.stop());

const noticesAtLeast = (count) => until(async () => {
  const notices = await daemon.notices();
  return notices.length >= count ? notices : null;
}, { what: `${count} notice(s) on the desktop` });

async function hideWindow() {
  await app.key('ctrl+w');
  await until(async () => !(await app.isVisible()), { what: 'the window to hide' });
}

test('signed in, with the conversation list', async () => {
  app = stage.app();
  daemon = await startNotificationDaemon(app.bus, { capabilities: READS_MARKUP });
  await app.launch();
  user = new User(app);
  await user.waitForSignInScreen('notify-01-sign-in');
  const since = await mark();
  await user.pressGoogleButton();
  await expectEntry({ since, kind: 'ws', direction: 'out', type: 'convo_list' }, 'conversation list');
  await user.waitForChatView('notify-02-chat');
});

test('a reply while the user has the window before them posts nothing', async () => {
  const since = await mark();
  await push({ type: 'chat', conversationId: CONVERSATION.id, text: 'Seen in the window' });
  // The worker then drops the connection: the page hears the reply before
  // the close, and asks for a new worker token after it. The native side
  // takes the page's calls in order, so once that request arrives, the
  // notice of the reply has been decided, with the window in front.
  await workerControl('disconnect');
  await expectEntry({ since, kind: 'http', path: '/api/auth/worker-token' }, 'new worker token after the drop');
  await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'connection again');
  assert.deepEqual(await daemon.notices(), []);
});

test('a reply while the window is hidden posts one notice with the conversation and the start of the reply', async () => {
  await hideWindow();
  await push({
    type: 'chat',
    conversationId: CONVERSATION.id,
    text: '## Checklist ready\n\n- **Build** passes\n- run `make deploy`\n\n```sh\nmake   deploy\n```',
  });
  const notices = await noticesAtLeast(1);
  assert.equal(notices.length, 1);
  const [notice] = notices;
  assert.equal(notice.summary, CONVERSATION.title);
  assert.equal(notice.body, 'Checklist ready Build passes run make deploy make deploy');
  assert.equal(notice.replacesId, 0);
  // Clicking the notice is its default action; the desktop finds the
  // program by its application id.
  assert.deepEqual(notice.actions, ['default', '']);
  assert.equal(notice.hints['desktop-entry'], 'com.hollyfern.nomaridesktop');
});

test('clicking the notice shows the window on its conversation', async () => {
  const since = await mark();
  // The stand-in numbers its first notice 1.
  await daemon.activate(1);
  await until(() => app.isVisible(), { what: 'the window to show' });
  const asked = await expectEntry({ since, kind: 'ws', direction: 'in', type: 'convo_history' }, 'the conversation\'s history');
  assert.equal(asked.frame.conversationId, CONVERSATION.id);
  await expectEntry({ since, kind: 'ws', direction: 'out', type: 'convo_history' }, 'the history');
  await app.steadyScreenshot('notify-03-opened-from-the-notice');
  assert.equal((await daemon.notices()).length, 1, 'showing the window posts nothing more');
});

test('coming back to the window takes the notice of the conversation on screen back', async () => {
  await hideWindow();
  await push({ type: 'chat', conversationId: CONVERSATION.id, text: 'One more thing' });
  const notices = await noticesAtLeast(2);
  assert.equal(notices.length, 2);
  assert.equal(notices[1].body, 'One more thing');
  // The second launch shows the window, as a click on the dock icon would.
  assert.equal(await app.relaunch(), 0);
  await until(() => app.isVisible(), { what: 'the window to show again' });
  const closed = await until(async () => {
    const ids = await daemon.closed();
    return ids.length > 0 ? ids : null;
  }, { what: 'the notice taken back' });
  assert.deepEqual(closed, [2]);
  const history = await record({ kind: 'ws', direction: 'in', type: 'convo_history' });
  assert.equal(history.length, 1, 'the conversation on screen is not asked for again');
});

test('a server that reads markup shows the marks and entities of a reply as written', async () => {
  await hideWindow();
  await push({ type: 'chat', conversationId: CONVERSATION.id, text: MARKED_REPLY });
  const notices = await noticesAtLeast(3);
  assert.equal(notices.length, 3);
  assert.equal(notices[2].body,
    'See &lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;a href="file:///etc/passwd"&gt;x&lt;/a&gt; &lt;img src="file:///x"&gt; 1 &lt; 2');
  assert.equal(notices[2].summary, CONVERSATION.title);
});

test('another server that takes the name and reads plain text gets the reply as written', async () => {
  await daemon.stop();
  daemon = await startNotificationDaemon(app.bus, { capabilities: READS_PLAIN_TEXT });
  await push({ type: 'chat', conversationId: CONVERSATION.id, text: MARKED_REPLY });
  const notices = await noticesAtLeast(1);
  assert.equal(notices.length, 1);
  assert.equal(notices[0].body, MARKED_REPLY_TEXT);
  // The first server's notice went with it: there is nothing to replace.
  assert.equal(notices[0].replacesId, 0);
});
