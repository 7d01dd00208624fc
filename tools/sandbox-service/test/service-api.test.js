import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startSandbox, api } from './support.js';

let sandbox;
let jwt;
before(async () => {
  sandbox = await startSandbox();
});
after(() => sandbox.stop());
beforeEach(async () => {
  await sandbox.control('reset', {});
  ({ jwt } = await sandbox.control('session', { email: 'minji@hollyfern.example' }));
});

test('every API endpoint refuses a missing or unknown bearer token with an error member', async () => {
  const endpoints = [
    ['GET', '/api/me', undefined],
    ['POST', '/api/auth/worker-token', { orgId: 'ws-hollyfern' }],
    ['POST', '/api/workspaces', { name: 'New' }],
  ];
  for (const [method, path, body] of endpoints) {
    for (const token of [undefined, '', 'sbx-jwt-forged']) {
      const reply = await api(sandbox.base, method, path, { jwt: token, body });
      assert.equal(reply.status, 401, `${path} with ${token}`);
      assert.deepEqual(reply.json, { error: 'unauthorized' });
    }
  }
});

test('worker tokens are issued only for the user\'s own workspaces, and make that workspace active', async () => {
  const cases = [
    { orgId: 'ws-design', token: true },
    { orgId: 'ws-marketing', error: 'not a member of this workspace' },
    { orgId: '', error: 'orgId is required' },
    { orgId: 42, error: 'orgId is required' },
  ];
  for (const { orgId, token, error } of cases) {
    const reply = await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId } });
    if (token) assert.match(reply.json.token, /^sbx-wt-/);
    else assert.equal(reply.json.error, error, String(orgId));
  }
  const me = await api(sandbox.base, 'GET', '/api/me', { jwt });
  assert.equal(me.json.activeWorkspaceId, 'ws-design');
  assert.deepEqual(me.json.active, { id: 'ws-design', role: 'ADMIN' });
  assert.deepEqual(me.json.settings, { autonomous: false, autoApprove: true });
});

test('other_workspaces lists workspaces under every member-name variant, with entries to drop', async () => {
  await sandbox.control('scenario', { scenario: 'other_workspaces' });
  const minji = (await api(sandbox.base, 'GET', '/api/me', { jwt })).json;
  const alex = (await sandbox.control('session', { email: 'alex@hollyfern.example' })).account;
  const entries = [...minji.workspaces, ...alex.workspaces];
  const members = new Set(entries.flatMap((entry) => (entry && typeof entry === 'object' ? Object.keys(entry) : [])));
  for (const variant of ['id', 'org_id', 'name', 'org_name', 'role', 'member_role', 'my_role', 'orgRole', 'org_role',
    'department', 'plan', 'planStatus', 'plan_status', 'agentStatus', 'agent_status']) {
    assert.ok(members.has(variant), variant);
  }
  assert.ok(minji.workspaces.includes(null));
  assert.ok(minji.workspaces.some((entry) => entry?.id === '' && entry.org_id));
  assert.ok(minji.workspaces.some((entry) => entry?.id === 8 && entry.org_id === 'ws-legacy-8'));
});

test('no_org: no workspaces, no active one, and no worker token', async () => {
  await sandbox.control('scenario', { scenario: 'no_org' });
  const me = await api(sandbox.base, 'GET', '/api/me', { jwt });
  assert.deepEqual(me.json.workspaces, []);
  assert.equal('activeWorkspaceId' in me.json, false);
  const token = await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId: 'ws-hollyfern' } });
  assert.equal(typeof token.json.error, 'string');
});

test('a created workspace is listed and can be connected to; an empty name is refused', async () => {
  const created = await api(sandbox.base, 'POST', '/api/workspaces', { jwt, body: { name: 'Field Ops' } });
  const id = created.json.workspace.id;
  const me = await api(sandbox.base, 'GET', '/api/me', { jwt });
  assert.ok(me.json.workspaces.some((entry) => entry.id === id && entry.name === 'Field Ops'));
  const token = await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId: id } });
  assert.match(token.json.token, /^sbx-wt-/);

  const empty = await api(sandbox.base, 'POST', '/api/workspaces', { jwt, body: { name: '  ' } });
  assert.equal(empty.json.error, 'name is required');
});

test('failure scenarios: refusals carry an error member, service_down answers HTML', async () => {
  const cases = [
    { scenario: 'worker_token_refused', path: '/api/auth/worker-token', body: { orgId: 'ws-hollyfern' } },
    { scenario: 'create_workspace_refused', path: '/api/workspaces', body: { name: 'x' } },
  ];
  for (const { scenario, path, body } of cases) {
    await sandbox.control('scenario', { scenario });
    const reply = await api(sandbox.base, 'POST', path, { jwt, body });
    assert.equal(typeof reply.json.error, 'string', scenario);
  }
  await sandbox.control('scenario', { scenario: 'service_down' });
  const down = await api(sandbox.base, 'GET', '/api/me', { jwt });
  assert.equal(down.status, 503);
  assert.equal(down.json, undefined);
  assert.match(down.text, /<html/);

  await sandbox.control('scenario', { scenario: 'service_unreachable' });
  await assert.rejects(fetch(`${sandbox.base}/api/me`));
});

test('the record holds each request with its body, headers and status; controls are not recorded', async () => {
  await sandbox.control('record/clear', {});
  await api(sandbox.base, 'POST', '/api/auth/worker-token', { jwt, body: { orgId: 'ws-hollyfern' } });
  const record = await sandbox.control('record?kind=http');
  assert.equal(record.length, 1);
  const [entry] = record;
  assert.equal(entry.method, 'POST');
  assert.equal(entry.path, '/api/auth/worker-token');
  assert.equal(entry.headers.authorization, `Bearer ${jwt}`);
  assert.equal(entry.body, '{"orgId":"ws-hollyfern"}');
  assert.deepEqual(entry.json, { orgId: 'ws-hollyfern' });
  assert.equal(entry.status, 200);
  assert.equal(typeof entry.seq, 'number');
  assert.ok(!Number.isNaN(Date.parse(entry.time)));
});

test('an unknown scenario name is refused and leaves the active set alone', async () => {
  await sandbox.control('scenario', { scenario: 'fast' });
  const reply = await sandbox.control('scenario', { scenario: ['fast', 'fsat'] });
  assert.match(reply.error, /fsat/);
  assert.deepEqual((await sandbox.control('scenario')).active, ['fast']);
});

test('the billing and handoff pages open for the session and workspace in the link', async () => {
  const t = encodeURIComponent(jwt);
  const cases = [
    { path: `/ko/billing?org=ws-design&t=${t}`, status: 200, shows: 'Design Studio' },
    { path: `/api/auth/handoff?t=${t}&ws=ws-hollyfern&next=app&locale=ko`, status: 200, shows: 'Hollyfern Lab' },
    { path: '/ko/billing?org=ws-design&t=sbx-jwt-forged', status: 401 },
    { path: `/api/auth/handoff?t=${t}&ws=ws-marketing&next=app&locale=ko`, status: 401 },
  ];
  for (const { path, status, shows } of cases) {
    const response = await fetch(`${sandbox.base}${path}`);
    assert.equal(response.status, status, path);
    assert.match(response.headers.get('content-type'), /^text\/html/);
    if (shows) assert.match(await response.text(), new RegExp(shows));
  }
});
