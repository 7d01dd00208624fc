import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startSandbox } from './support.js';

let sandbox;
let dir;
const ARCHIVE = Buffer.from([0x1f, 0x8b, 0x08, 0x00, 1, 2, 3, 4, 5]);

before(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'sandbox-updates-'));
  await writeFile(path.join(dir, 'latest.json'), JSON.stringify({
    version: '0.2.0', url: '{{origin}}/desktop/No.mari.app.tar.gz', signature: 'c2ln',
  }));
  await writeFile(path.join(dir, 'No.mari.app.tar.gz'), ARCHIVE);
  sandbox = await startSandbox();
});
after(async () => {
  await sandbox.stop();
  await rm(dir, { recursive: true, force: true });
});
beforeEach(() => sandbox.control('reset', {}));

test('without an updates folder the manifest answers 204', async () => {
  const response = await fetch(`${sandbox.base}/desktop/latest.json`);
  assert.equal(response.status, 204);
});

test('with a folder: the manifest with this server\'s origin, and its archive', async () => {
  await sandbox.control('scenario', { updatesDir: dir });
  const manifest = await (await fetch(`${sandbox.base}/desktop/latest.json`)).json();
  assert.equal(manifest.url, `${sandbox.base}/desktop/No.mari.app.tar.gz`);
  const archive = await fetch(manifest.url);
  assert.equal(archive.headers.get('content-length'), String(ARCHIVE.length));
  assert.deepEqual(Buffer.from(await archive.arrayBuffer()), ARCHIVE);
  assert.equal((await fetch(`${sandbox.base}/desktop/..%2F..%2Fetc%2Fpasswd`)).status, 404);
});

test('update scenarios: 204, 404, 500 and an archive without Content-Length', async () => {
  await sandbox.control('scenario', { updatesDir: dir });
  for (const [scenario, status] of [['no_update', 204], ['update_not_found', 404], ['update_server_error', 500]]) {
    await sandbox.control('scenario', { scenario });
    assert.equal((await fetch(`${sandbox.base}/desktop/latest.json`)).status, status, scenario);
  }
  await sandbox.control('scenario', { scenario: 'update_no_content_length' });
  const archive = await fetch(`${sandbox.base}/desktop/No.mari.app.tar.gz`);
  assert.equal(archive.headers.get('content-length'), null);
  assert.deepEqual(Buffer.from(await archive.arrayBuffer()), ARCHIVE);
});

test('a held archive is answered once the hold is turned off', async () => {
  await sandbox.control('scenario', { updatesDir: dir, scenario: 'update_held' });
  let answered = false;
  const download = fetch(`${sandbox.base}/desktop/No.mari.app.tar.gz`).then(async (response) => {
    answered = true;
    return Buffer.from(await response.arrayBuffer());
  });
  // The request has reached the server and waits there.
  await sandbox.control(`wait?${new URLSearchParams({ kind: 'http', path: '/desktop/No.mari.app.tar.gz', timeoutMs: 10000 })}`);
  assert.equal(answered, false);
  await sandbox.control('scenario', { remove: 'update_held' });
  assert.deepEqual(await download, ARCHIVE);
});
