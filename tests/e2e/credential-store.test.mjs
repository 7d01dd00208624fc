// The session token lives in the credential store (a real gnome-keyring on
// the private session bus), never in the page's web storage on disk; a
// restart restores from the store, signing out removes it, a token an
// earlier version left in web storage moves into the store, and without a
// store the user signs in again at the next start.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startSessionBus } from './lib/display.mjs';
import { until } from './lib/processes.mjs';
import { consentPages, mark, record, waitFor, workerTokenRequestsSince } from './lib/sandbox.mjs';
import { useStage } from './lib/stage.mjs';
import { User } from './lib/user.mjs';

// The stage's bus has a keyring; this one has no Secret Service at all.
const stage = useStage();
let busWithoutKeyring;
before(async () => {
  busWithoutKeyring = await startSessionBus({ keyring: false });
});

// Every file of the page's web storage (and the rest of the program's data).
function dataFiles(home) {
  const folder = join(home, 'data', 'com.hollyfern.nomaridesktop');
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

// Files holding `text` as UTF-8 or as UTF-16 (how WebKit keeps values).
function filesHolding(home, text) {
  const forms = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return dataFiles(home).filter((file) => {
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch (error) {
      // WebKit's storage process may still be folding its journal away.
      if (error.code === 'ENOENT') return false;
      throw error;
    }
    return forms.some((form) => bytes.includes(form));
  });
}

const run = promisify(execFile);
const repository = fileURLToPath(new URL('../../', import.meta.url));
// The native tests' probe: the credential store as the program uses it.
const secretStoreProbe = process.env.NOMARI_SECRET_STORE_PROBE
  ?? join(repository, 'build/sandbox/tests/platform/secret_store_probe');

// What the credential store on `bus` holds for the session token:
// "absent" or "value:<token>".
async function storedToken(bus) {
  const { stdout } = await run(secretStoreProbe, ['load', 'nm_jwt'],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
  return stdout;
}

// The page's web storage database (one origin, one file).
function webStorageDatabase(home) {
  const [database] = dataFiles(home).filter((file) => file.endsWith('localstorage.sqlite3'));
  assert.ok(database, 'the page\'s web storage on disk');
  return database;
}

// The keys the page's web storage holds on disk.
async function webStorageKeys(home) {
  const database = webStorageDatabase(home);
  const script = 'import sqlite3, sys\n'
    + 'print("\\n".join(row[0] for row in sqlite3.connect(sys.argv[1]).execute("SELECT key FROM ItemTable")))\n';
  const { stdout } = await run('python3', ['-c', script, database]);
  return stdout.split('\n').filter(Boolean).sort();
}

// Writes keys into the page's web storage on disk, as an earlier version of
// the program would have left them. Only while the program is not running.
async function writeWebStorage(home, entries) {
  const database = webStorageDatabase(home);
  const script = 'import sqlite3, sys, json\n'
    + 'db = sqlite3.connect(sys.argv[1])\n'
    + 'for key, value in json.loads(sys.argv[2]).items():\n'
    + '    db.execute("INSERT INTO ItemTable (key, value) VALUES (?, ?)", (key, value.encode("utf-16-le")))\n'
    + 'db.commit()\n';
  await run('python3', ['-c', script, database, JSON.stringify(entries)]);
}

const exchangesSince = (since) => record({ since, kind: 'http', path: '/api/auth/google/desktop' });

// Signs in from the sign-in screen; resolves with the session token the
// program then used, read off its request to the service.
async function signIn(app, name) {
  const user = new User(app);
  const since = await mark();
  await user.waitForSignInScreen(name);
  await user.pressGoogleButton();
  await waitFor({ since, kind: 'http', path: '/api/auth/google/desktop' });
  const tokenRequest = await waitFor({ since, kind: 'http', path: '/api/auth/worker-token' });
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  return tokenRequest.headers.authorization.replace(/^Bearer /, '');
}

async function assertNotInWebStorage(app, jwt) {
  // The keys beside the token are there, so these are the right files and
  // they have been written (WebKit's storage process may finish writing
  // just after the program has quit).
  await until(() => filesHolding(app.home, 'nm_org').length > 0, { timeoutMs: 10000, what: 'web storage on disk' });
  assert.deepEqual(filesHolding(app.home, jwt), [], 'the token in web storage files');
}

test('the token is kept in the credential store and restores the session after a restart', async () => {
  let app = await stage.app().launch();
  const jwt = await signIn(app, 'credential-store-sign-in');
  assert.equal(await app.quit(), 0);
  await assertNotInWebStorage(app, jwt);

  const since = await mark();
  const consentPagesBefore = consentPages(app).length;
  app = await stage.app({ home: app.home }).launch();
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  const [tokenRequest] = await workerTokenRequestsSince(since);
  assert.equal(tokenRequest.headers.authorization, `Bearer ${jwt}`, 'restored with the stored token');
  assert.deepEqual(await exchangesSince(since), [], 'no new sign-in');
  assert.equal(consentPages(app).length, consentPagesBefore, 'no consent page in the browser');
  await new User(app).waitForChatView('credential-store-restored');
  assert.equal(await app.quit(), 0);
  await assertNotInWebStorage(app, jwt);
});

test('without a credential store the session lasts one run, and nothing is written in the clear', async () => {
  let app = await stage.app({ bus: busWithoutKeyring.address }).launch();
  const jwt = await signIn(app, 'no-credential-store-sign-in');
  // The run itself goes on as usual: the chat view, no error.
  await new User(app).waitForChatView('no-credential-store-chat');
  assert.equal(await app.quit(), 0);
  await assertNotInWebStorage(app, jwt);

  const since = await mark();
  app = await stage.app({ bus: busWithoutKeyring.address, home: app.home }).launch();
  const user = new User(app);
  await user.waitForSignInScreen('no-credential-store-next-start');
  assert.deepEqual(await workerTokenRequestsSince(since), [], 'no session to restore');
  // Signing in again works as on a first start.
  await signIn(app, 'no-credential-store-sign-in-again');
  assert.equal(await app.quit(), 0);
});

test('signing out removes the token from the credential store', async () => {
  const bus = await startSessionBus();
  const app = await stage.app({ bus: bus.address }).launch();
  const jwt = await signIn(app, 'credential-store-before-sign-out');
  const user = new User(app);
  await user.waitForChatView('credential-store-chat-before-sign-out');
  assert.equal(await storedToken(bus), `value:${jwt}`);

  // In Hollyfern Lab the user is the owner and the desktop agent is online.
  await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
  await user.pickInAccountPanel('logout');
  await user.waitForSignInScreen('credential-store-signed-out');
  await until(async () => (await storedToken(bus)) === 'absent', { what: 'the token to leave the store' });
  assert.equal(await app.quit(), 0);
});

test('a token an earlier version left in web storage moves into the credential store', async () => {
  // A session whose token only web storage knows: signed in without a store,
  // then the token written where earlier versions kept it.
  let app = await stage.app({ bus: busWithoutKeyring.address }).launch();
  const jwt = await signIn(app, 'credential-store-earlier-version');
  assert.equal(await app.quit(), 0);
  await writeWebStorage(app.home, { nm_jwt: jwt });

  const bus = await startSessionBus();
  const since = await mark();
  app = await stage.app({ bus: bus.address, home: app.home }).launch();
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  const [tokenRequest] = await workerTokenRequestsSince(since);
  assert.equal(tokenRequest.headers.authorization, `Bearer ${jwt}`, 'restored with the token from web storage');
  assert.deepEqual(await exchangesSince(since), [], 'no new sign-in');
  await new User(app).waitForChatView('credential-store-migrated');
  await until(async () => (await storedToken(bus)) === `value:${jwt}`, { what: 'the token in the store' });
  assert.equal(await app.quit(), 0);
  // The key is gone, though WebKit's storage process may write the removal
  // just after the quit. (Its old bytes may linger in the database file's
  // free pages until the storage reuses them: the earlier version wrote them.)
  const keys = await until(async () => {
    const found = await webStorageKeys(app.home);
    return found.includes('nm_jwt') ? null : found;
  }, { timeoutMs: 10000, what: 'the token key to leave web storage' });
  assert.ok(keys.includes('nm_org'), 'web storage read back');

  // The next start finds it in the store alone.
  const nextSince = await mark();
  app = await stage.app({ bus: bus.address, home: app.home }).launch();
  await waitFor({ since: nextSince, kind: 'ws-event', event: 'open' });
  const [nextRequest] = await workerTokenRequestsSince(nextSince);
  assert.equal(nextRequest.headers.authorization, `Bearer ${jwt}`, 'restored from the store');
  assert.equal(await app.quit(), 0);
});
