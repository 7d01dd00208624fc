// The worker misbehaving on request: connections dropped cleanly or reset,
// handshakes refused for a while, a stalled connection, expired tokens, and
// the record of every handshake accepted or refused.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startSandbox, api, WorkerClient, handshakeStatus, freshFastSession } from './support.js';

let sandbox;
let jwt;
before(async () => {
  sandbox = await startSandbox(['--scenario', 'fast']);
});
after(() => sandbox.stop());
beforeEach(async () => {
  jwt = await freshFastSession(sandbox);
});

async function workerToken() {
  return (await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId: 'ws-hollyfern' } })).json.token;
}

const closed = (client) => new Promise((resolve) => client.ws.once('close', (code) => resolve(code)));

test('a drop ends every connection, with a closing handshake or a TCP reset', async () => {
  const cases = [
    { how: 'close', query: 'disconnect?code=4000&reason=bye', clientCode: 4000 },
    { how: 'reset', query: 'disconnect?how=reset', clientCode: 1006 },
  ];
  for (const { how, query, clientCode } of cases) {
    const clients = [await WorkerClient.open(sandbox.port, await workerToken()),
      await WorkerClient.open(sandbox.port, await workerToken())];
    const ids = (await sandbox.control('state')).connections.map((c) => c.id);
    const codes = clients.map(closed);
    assert.deepEqual(await sandbox.control(query, {}), { closed: 2 }, how);
    assert.deepEqual(await Promise.all(codes), [clientCode, clientCode], how);
    for (const id of ids) {
      const recorded = await sandbox.control(`wait?kind=ws-event&event=close&connection=${id}`);
      assert.equal(recorded.code, clientCode, how);
    }
    assert.deepEqual((await sandbox.control('state')).connections, [], how);
  }
  assert.match((await sandbox.control('disconnect?how=sideways', {})).error, /how must be/);
});

test('refusing for a while answers handshakes 503 and records each refusal; refusing for 0 s ends it', async () => {
  const token = await workerToken();
  const { refusingUntil } = await sandbox.control('worker/refuse', { seconds: 60 });
  const ahead = Date.parse(refusingUntil) - Date.now();
  assert.ok(ahead > 50_000 && ahead <= 60_000, `${ahead} ms ahead`);
  assert.equal(await handshakeStatus(sandbox.port, token), 503);
  assert.equal(await handshakeStatus(sandbox.port, token), 503);

  await sandbox.control('worker/refuse', { seconds: 0 });
  assert.equal(await handshakeStatus(sandbox.port, token), 101);
  await sandbox.control('wait?kind=ws-event&event=open');

  const events = await sandbox.control('record?kind=ws-event');
  assert.deepEqual(events.filter((e) => e.event !== 'close').map((e) => [e.event, e.status]),
    [['refused', 503], ['refused', 503], ['open', undefined]]);
  assert.equal(events[0].reason, 'the worker is refusing connections');
  const handshakes = await sandbox.control('record?kind=http&path=/ws/v2');
  assert.deepEqual(handshakes.map((e) => e.status), [503, 503, 101]);

  for (const seconds of [-1, 'ten', null]) {
    assert.match((await sandbox.control('worker/refuse', { seconds })).error, /seconds must be/);
  }
});

test('a reset ends a refusal', async () => {
  await sandbox.control('worker/refuse', { seconds: 60 });
  await sandbox.control('reset', {});
  ({ jwt } = await sandbox.control('session', {}));
  assert.equal(await handshakeStatus(sandbox.port, await workerToken()), 101);
});

test('a stalled connection stays open but reads and sends nothing more, a reply under way included', async () => {
  // With the default timing a reply takes a while, so the stall lands in
  // the middle of it.
  await sandbox.control('scenario', { scenario: 'default' });
  const stalled = await WorkerClient.open(sandbox.port, await workerToken());
  const other = await WorkerClient.open(sandbox.port, await workerToken());
  const [stalledId, otherId] = (await sandbox.control('state')).connections.map((c) => c.id);

  stalled.send({ type: 'chat', id: 'm-1', text: 'Long one', orgId: 'ws-hollyfern', deptId: '', conversationId: '', issuedAt: 1 });
  await stalled.next((f) => f.type === 'chat_chunk');
  assert.deepEqual(await sandbox.control(`worker/stall?connection=${stalledId}`, {}), { stalled: 1 });
  const mark = (await sandbox.control(`wait?kind=ws-event&event=stalled&connection=${stalledId}`)).seq;
  const framesAtStall = stalled.frames.length;

  stalled.send({ type: 'convo_list' });
  assert.deepEqual(await sandbox.control(`push?connection=${stalledId}`, { type: 'desktop_status', online: false }), { sent: 0 });
  // The other connection's whole reply, started after the stall, ends after
  // the stalled one's would have: by then nothing of it may have come.
  other.send({ type: 'convo_list' });
  other.send({ type: 'chat', id: 'm-2', text: 'Short one', orgId: 'ws-hollyfern', deptId: '', conversationId: '', issuedAt: 2 });
  await other.next((f) => f.type === 'chat_chunk' && f.done === true);

  assert.equal(stalled.frames.length, framesAtStall, 'no frame reached the stalled connection');
  const after = await sandbox.control(`record?since=${mark}&connection=${stalledId}`);
  assert.deepEqual(after, [], 'nothing read from or sent to it');
  assert.equal((await sandbox.control(`record?since=${mark}&connection=${otherId}&kind=ws&direction=in&type=convo_list`)).length, 1);
  assert.equal(stalled.ws.readyState, stalled.ws.OPEN);
  assert.deepEqual((await sandbox.control('state')).connections.map((c) => c.id), [stalledId, otherId]);
  other.close();
});

test('expired worker tokens are refused at the handshake; connections open and tokens issued later are not touched', async () => {
  const old = await workerToken();
  const open = await WorkerClient.open(sandbox.port, old);
  assert.deepEqual(await sandbox.control('worker/expire-tokens', {}), { expired: 1 });
  assert.equal(await handshakeStatus(sandbox.port, old), 401);
  const [refusal] = await sandbox.control('record?kind=ws-event&event=refused');
  assert.deepEqual([refusal.status, refusal.reason], [401, 'worker token expired']);
  assert.equal(await handshakeStatus(sandbox.port, await workerToken()), 101);

  const mark = open.frames.length;
  open.send({ type: 'convo_list' });
  await open.next((f) => f.type === 'convo_list', mark);
  open.close();
});
