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

async function workerToken(orgId = 'ws-hollyfern') {
  return (await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId } })).json.token;
}

test('the handshake takes only tokens the web API issued', async () => {
  const good = await workerToken();
  assert.equal(await handshakeStatus(sandbox.port, good), 101);
  for (const token of ['', 'sbx-wt-forged', jwt]) {
    assert.equal(await handshakeStatus(sandbox.port, token), 401, token);
  }
  await sandbox.control('scenario', { scenario: 'handshake_refused' });
  assert.equal(await handshakeStatus(sandbox.port, good), 401);
});

test('a connection starts with desktop_status and org_settings of its workspace', async () => {
  const client = await WorkerClient.open(sandbox.port, await workerToken('ws-design'));
  await client.next((f) => f.type === 'org_settings');
  assert.deepEqual(client.frames.slice(0, 2), [
    { type: 'desktop_status', online: false },
    { type: 'org_settings', autonomous: false, autoApprove: true },
  ]);
  client.close();
});

test('a chat in a new conversation: convo_created, steps, a streamed Markdown reply, then history and list', async () => {
  const client = await WorkerClient.open(sandbox.port, await workerToken());
  const mark = client.frames.length;
  client.send({ type: 'register', role: 'mobile' });
  client.send({ type: 'chat', id: 'm-1', text: 'Status <please>', orgId: 'ws-hollyfern', deptId: '', conversationId: '', issuedAt: Date.now() });
  const done = await client.next((f) => f.type === 'chat_chunk' && f.done === true, mark);
  const recorded = await sandbox.control('wait?kind=ws&direction=out&type=chat_chunk&frame.done=true');
  assert.equal(recorded.text, JSON.stringify(done));

  const frames = client.frames.slice(mark);
  assert.equal(frames[0].type, 'convo_created');
  const conversationId = frames[0].id;
  const steps = frames.filter((f) => f.type === 'agent_step');
  assert.ok(steps.length >= 2 && steps.length <= 3);
  const pieces = frames.filter((f) => f.type === 'chat_chunk' && !f.done);
  assert.ok(pieces.length >= 20 && pieces.length <= 60, `${pieces.length} pieces`);
  assert.ok([...steps, ...pieces, done].every((f) => f.conversationId === conversationId));
  assert.ok(pieces.every((f) => f.streamId === done.streamId && typeof f.delta === 'string'));
  assert.equal(frames.indexOf(done), frames.length - 1);

  const reply = pieces.map((f) => f.delta).join('');
  const constructs = [/^#{1,6} /m, /\*\*[^*]+\*\*/, /`[^`]+`/, /^```/m, /^- /m, /^\* /m, /^\d+\. /m,
    /^\|.*\|\n\|[\s:|-]+\|$/m, /^---$/m, /^> Status <please>$/m];
  for (const construct of constructs) assert.match(reply, construct);

  const beforeHistory = client.frames.length;
  client.send({ type: 'convo_history', conversationId });
  const history = await client.next((f) => f.type === 'convo_history', beforeHistory);
  assert.deepEqual(history, {
    type: 'convo_history',
    conversationId,
    messages: [{ role: 'user', text: 'Status <please>' }, { role: 'assistant', text: reply }],
  });

  client.send({ type: 'convo_list' });
  const list = await client.next((f) => f.type === 'convo_list', beforeHistory);
  assert.deepEqual(list.conversations[0], { id: conversationId, title: 'Status <please>' });
  client.close();
});

test('a chat in an existing conversation gets no convo_created; whole_replies answers with one chat', async () => {
  await sandbox.control('scenario', { add: 'whole_replies' });
  const client = await WorkerClient.open(sandbox.port, await workerToken());
  const mark = client.frames.length;
  client.send({ type: 'chat', id: 'm-2', text: 'More', orgId: 'ws-hollyfern', deptId: '', conversationId: 'cv-deploy', issuedAt: Date.now() });
  const reply = await client.next((f) => f.type === 'chat', mark);
  assert.equal(reply.conversationId, 'cv-deploy');
  assert.equal(client.frames.slice(mark).some((f) => f.type === 'convo_created' || f.type === 'chat_chunk'), false);
  client.close();
});

test('settings and launcher updates reach every page of the workspace and the account', async () => {
  const first = await WorkerClient.open(sandbox.port, await workerToken());
  const second = await WorkerClient.open(sandbox.port, await workerToken());
  const mark = second.frames.length;
  first.send({ type: 'set_autonomous', value: false, orgId: 'ws-hollyfern' });
  await second.next((f) => f.type === 'org_settings' && f.autonomous === false, mark);
  first.send({ type: 'set_auto_approve', value: true, orgId: 'ws-hollyfern' });
  const settings = await second.next((f) => f.type === 'org_settings' && f.autoApprove === true, mark);
  assert.deepEqual(settings, { type: 'org_settings', autonomous: false, autoApprove: true });
  const me = await api(sandbox.base, 'GET', '/api/me', { jwt });
  assert.deepEqual(me.json.settings, { autonomous: false, autoApprove: true });

  first.send({ type: 'launcher_update' });
  const status = await second.next((f) => f.type === 'desktop_status' && f.launcherVersion !== '1.4.2', mark);
  assert.deepEqual(status, { type: 'desktop_status', online: true, launcherVersion: '1.4.3' });
  first.close();
  second.close();
});

test('push sends the test\'s frame, and the record holds frames in both directions', async () => {
  const client = await WorkerClient.open(sandbox.port, await workerToken());
  await sandbox.control('record/clear', {});
  client.send({ type: 'register', role: 'mobile' });
  await sandbox.control('wait?kind=ws&direction=in&type=register');
  const pushed = await sandbox.control('push', { type: 'desktop_status', online: true, launcherVersion: '9.9.9' });
  assert.equal(pushed.sent, 1);
  await client.next((f) => f.launcherVersion === '9.9.9');

  const frames = await sandbox.control('record?kind=ws');
  assert.deepEqual(frames.map((e) => [e.direction, e.frame.type]), [['in', 'register'], ['out', 'desktop_status']]);
  assert.ok(frames[0].seq < frames[1].seq);
  assert.equal(frames[1].text, '{"type":"desktop_status","online":true,"launcherVersion":"9.9.9"}');

  await sandbox.control('disconnect', {});
  const closed = await sandbox.control('wait?kind=ws-event&event=close');
  assert.equal(closed.connection, frames[0].connection);
});
