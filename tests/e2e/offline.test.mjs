// The network goes while the worker connection is silently dead: a message
// sent on that connection is never shown as sent and then lost. It comes
// back to the composer with a note, nothing reaches the worker while the
// network is away, a new connection opens when it returns, and the message
// reaches the worker once, when the user sends it again. The network's
// state comes from a stand-in NetworkManager on a private system bus.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { expectEntry, mark, record, workerControl } from './lib/sandbox.mjs';
import { readRegion } from './lib/pixels.mjs';
import { networkMonitorEnvironment, startSystemBus } from './lib/system-bus.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

let systemBus;
let app;
let user;
let conversationId;

before(async () => {
  systemBus = await startSystemBus({ networkManager: true });
});
after(() => systemBus?.stop());

// Between the messages and the composer (above it) the page shows its
// status line, with an amber dot, and the note of a message handed back,
// in the danger red; nothing else in the main column has either colour.
const BELOW_MESSAGES = { x: 250, y: 540, width: 760, height: 135 };
const AMBER = [0xe0, 0xa1, 0x00];
const isAmber = (pixel) => pixel.every((channel, i) => Math.abs(channel - AMBER[i]) < 24);
const isRed = ([r, g, b]) => r > 170 && g < 90 && b < 90;

async function shows(file, matches) {
  const rows = await readRegion(file, BELOW_MESSAGES);
  return rows.some((row) => row.some(matches));
}

const screenShows = ({ statusLine, note }) => async (file) =>
  (await shows(file, isAmber)) === statusLine && (await shows(file, isRed)) === note;

const LOST_TEXT = 'Sent into the silence';
const chatFramesOf = (text, since = 0) => record({ since, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': text });

test('signed in, with a conversation open', async () => {
  app = stage.app();
  Object.assign(app.env, networkMonitorEnvironment(systemBus.address));
  await app.launch();
  user = new User(app);
  await user.waitForSignInScreen('offline-01-first-start');
  const since = await mark();
  await user.pressGoogleButton();
  await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'worker connection after sign-in');
  await user.waitForChatView('offline-02-signed-in');
  await user.send('First question');
  const created = await expectEntry({ since, kind: 'ws', direction: 'out', type: 'convo_created' }, 'new conversation');
  conversationId = created.frame.id;
  await expectEntry({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' }, 'the first reply');
});

test('a message sent on a stalled connection comes back to the composer with a note when the network goes', async () => {
  const [current] = (await record({ kind: 'ws-event', event: 'open' })).slice(-1);
  await workerControl(`worker/stall?connection=${current.connection}`);
  await user.send(LOST_TEXT);
  // The stalled worker reads nothing; the page shows the message as sent,
  // and nothing on screen says otherwise yet.
  await user.waitUntilShown(screenShows({ statusLine: false, note: false }), 'the message shown as sent');

  const offline = await mark();
  await systemBus.setNetwork(false);
  await user.waitUntilShown(screenShows({ statusLine: true, note: true }), 'the status line and the note');
  await app.screenshot('offline-03-handed-back');

  // Enter sends nothing while there is no connection; the text stays.
  await app.key('Return');
  await user.waitUntilShown(screenShows({ statusLine: true, note: true }), 'the note still there after Enter');
  assert.deepEqual(await record({ since: offline, kind: 'ws-event', event: 'open' }), [], 'no connection without a network');
  assert.deepEqual(await chatFramesOf(LOST_TEXT), [], 'the message reached the worker');
});

test('the network returns: one new connection, the message still unsent until the user sends it, then once', async () => {
  const since = await mark();
  const back = Date.now();
  await systemBus.setNetwork(true);
  const opened = await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'new connection after the network returned');
  console.log(`# the new connection opened ${Date.now() - back} ms after the network returned`);
  await expectEntry({ since: opened.seq, kind: 'ws', direction: 'in', type: 'convo_history', connection: opened.connection },
    'history request on the new connection');
  const frames = await record({ since: opened.seq, kind: 'ws', direction: 'in', connection: opened.connection });
  assert.deepEqual(frames.slice(0, 3).map((entry) => entry.frame.type), ['register', 'convo_list', 'convo_history']);
  assert.equal(frames[2].frame.conversationId, conversationId);
  await user.waitUntilShown(screenShows({ statusLine: false, note: true }), 'the note without the status line');
  assert.equal((await record({ since, kind: 'ws-event', event: 'open' })).length, 1, 'one connection, not two');
  assert.deepEqual(await chatFramesOf(LOST_TEXT), [], 'the message was sent again by itself');

  // The composer still holds the text: Enter sends it.
  const sending = await mark();
  await app.key('Return');
  const sent = await expectEntry({ since: sending, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': LOST_TEXT },
    'the message sent again by the user');
  await expectEntry({ since: sent.seq, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' }, 'its reply');
  const all = await chatFramesOf(LOST_TEXT);
  assert.deepEqual(all.map((entry) => entry.seq), [sent.seq], 'the message reached the worker exactly once');
  assert.equal(sent.frame.conversationId, conversationId);
  await user.waitUntilShown(screenShows({ statusLine: false, note: false }), 'the chat view without the note');
  await app.steadyScreenshot('offline-04-sent-again');
});
