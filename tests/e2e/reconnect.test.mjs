// The program keeps its worker connection by itself: a connection dropped in
// the middle of a reply, handshakes refused for a while, a connection that
// went silent and a machine that woke from sleep, and a sign-out while it
// waits to try again. One program, signed in once, goes through them in
// order; the stand-in logind lives on a private system bus of this file's.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { expectEntry, mark, record, setScenario, waitFor, workerControl } from './lib/sandbox.mjs';
import { readRegion } from './lib/pixels.mjs';
import { startSystemBusWithLogind } from './lib/system-bus.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

let systemBus;
let app;
let user;
// The conversation on screen, once the first message has started it.
let conversationId;

before(async () => {
  systemBus = await startSystemBusWithLogind();
});
after(() => systemBus?.stop());

// The status line's amber dot, left in the main column just above the
// composer; nothing else on the chat view has that colour.
const AMBER = [0xe0, 0xa1, 0x00];
async function showsConnectionLine(file) {
  const rows = await readRegion(file, { x: 250, y: 560, width: 150, height: 125 });
  return rows.some((row) => row.some((pixel) => pixel.every((channel, i) => Math.abs(channel - AMBER[i]) < 24)));
}

const connectionLine = (shown) => async (file) => (await showsConnectionLine(file)) === shown;

// The frames a resumed connection opens with, in order: register, the
// conversation list, and the history of the conversation on screen.
async function resumedIn(opened) {
  await expectEntry({ since: opened.seq, kind: 'ws', direction: 'in', type: 'convo_history', connection: opened.connection },
    'history request on the new connection');
  const frames = await record({ since: opened.seq, kind: 'ws', direction: 'in', connection: opened.connection });
  assert.deepEqual(frames.slice(0, 3).map((entry) => entry.frame.type), ['register', 'convo_list', 'convo_history']);
  assert.equal(frames[2].frame.conversationId, conversationId);
}

async function sendAndAwaitReply(text) {
  const since = await mark();
  await user.send(text);
  const sent = await expectEntry({ since, kind: 'ws', direction: 'in', type: 'chat', 'frame.text': text }, `chat frame "${text}"`);
  await expectEntry({ since: sent.seq, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' }, `reply to "${text}"`);
  return sent;
}

test('signed in, with a conversation open', async () => {
  app = stage.app();
  app.env.DBUS_SYSTEM_BUS_ADDRESS = systemBus.address;
  await app.launch();
  user = new User(app);
  await user.waitForSignInScreen('reconnect-01-first-start');
  const since = await mark();
  await user.pressGoogleButton();
  await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'worker connection after sign-in');
  await user.waitForChatView('reconnect-02-signed-in');
  const sent = await sendAndAwaitReply('First question');
  conversationId = (await expectEntry({ since: sent.seq, kind: 'ws', direction: 'out', type: 'convo_created' }, 'new conversation')).frame.id;
});

test('a connection reset in the middle of a reply: the status line, a resumed connection, and the next message answered', async () => {
  // Slow pieces, so that the reset lands in the middle of the reply; the
  // worker refuses until the status line has been seen, or a quick
  // reconnection could hide it between two screenshots.
  await setScenario({ scenario: 'default', chunkDelayMs: 200 });
  await workerControl('worker/refuse', { seconds: 600 });
  let since = await mark();
  await user.send('Tell me a long story');
  const chunk = await expectEntry({ since, kind: 'ws', direction: 'out', type: 'chat_chunk' }, 'first piece of the reply');
  await workerControl(`disconnect?how=reset&connection=${chunk.connection}`);
  await expectEntry({ since, kind: 'ws-event', event: 'refused' }, 'reconnection attempt');
  await user.waitUntilShown(connectionLine(true), 'the status line');
  await app.screenshot('reconnect-03-status-line');

  since = await mark();
  await workerControl('worker/refuse', { seconds: 0 });
  await setScenario({ scenario: 'fast' });
  const opened = await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'resumed connection', 60000);
  await resumedIn(opened);
  await user.waitUntilShown(connectionLine(false), 'the chat view without the status line');
  await sendAndAwaitReply('After the reset');
  await app.steadyScreenshot('reconnect-04-resumed');
});

test('refused for 10 s, then accepted: connected again within the longest wait', async () => {
  const since = await mark();
  const { refusingUntil } = await workerControl('worker/refuse', { seconds: 10 });
  await workerControl('disconnect');
  // 10 s of refusals, then at most the longest wait (30 s) before the
  // attempt that gets through, plus that attempt's own time.
  const opened = await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'connection after the refusals', 60000);
  const attempts = await record({ since, kind: 'http', path: '/api/auth/worker-token' });
  const lastAttempt = attempts.filter((entry) => entry.seq < opened.seq).at(-1);
  const waited = Date.parse(lastAttempt.time) - Date.parse(refusingUntil);
  // A timer may fire a little late on a loaded machine.
  assert.ok(waited <= 30_000 + 2_000, `the attempt came ${waited} ms after the refusals ended`);
  const refusals = await record({ since, kind: 'ws-event', event: 'refused' });
  assert.ok(refusals.length >= 2, `${refusals.length} refused attempts in 10 s`);
  assert.equal((await record({ since, kind: 'ws-event', event: 'open' })).length, 1, 'one connection, not two');
  await resumedIn(opened);
});

test('a stalled connection is replaced when the machine wakes', async () => {
  const [current] = await record({ kind: 'ws-event', event: 'open' }).then((opens) => opens.slice(-1));
  await workerControl(`worker/stall?connection=${current.connection}`);
  const since = await mark();
  await systemBus.resume();
  const opened = await expectEntry({ since, kind: 'ws-event', event: 'open' }, 'new connection after the wake');
  await resumedIn(opened);
  await sendAndAwaitReply('Awake again');
});

test('a sign-out while waiting to reconnect ends the attempts', async () => {
  await workerControl('worker/refuse', { seconds: 600 });
  const since = await mark();
  await workerControl('disconnect');
  await expectEntry({ since, kind: 'ws-event', event: 'refused' }, 'a refused attempt');
  await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
  await user.pickInAccountPanel('logout');
  const signedOut = await mark();
  // After n refused attempts the page waits less than min(30, 2^n) s before
  // the next one; an attempt already asking for its token when the user
  // signed out would reach the worker within a few seconds more. Nothing may
  // reach the worker in that time.
  const refused = (await record({ since, kind: 'ws-event', event: 'refused' })).length;
  const boundMs = Math.min(30, 2 ** refused) * 1000 + 5000;
  await assert.rejects(waitFor({ since: signedOut, kind: 'http', path: '/ws/v2' }, boundMs),
    /408/, 'a connection attempt after the sign-out');
  await workerControl('worker/refuse', { seconds: 0 });
});
