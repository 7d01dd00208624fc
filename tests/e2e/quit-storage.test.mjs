// What the page stores reaches the disk before the program ends: a Quit
// moments after signing in, a setting changed just before the desktop's
// SIGTERM, and a Quit with nothing pending that still ends promptly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { nameHasOwner } from './lib/dbus.mjs';
import { showsSignInScreen } from './lib/pixels.mjs';
import { sleep, until } from './lib/processes.mjs';
import { mark, record, waitFor, workerTokenRequestsSince } from './lib/sandbox.mjs';
import { useStage } from './lib/stage.mjs';
import { User } from './lib/user.mjs';

// One display, one session bus with its keyring, one sandbox for every try.
const stage = useStage();
const run = promisify(execFile);

// Starts the program once the one before it has left the session bus and
// the screen: a start while the name is still held hands over to the old
// instance, and its window could be taken for the new one's.
async function launch(options = {}) {
  const app = stage.app(options);
  await until(async () => !(await nameHasOwner(app.bus, 'com.hollyfern.nomaridesktop'))
    && !(await app.findWindow()), { what: 'the program before to be gone' });
  return app.launch();
}

// The page's web storage as it is on disk right now, as { key: value };
// empty when the database does not exist yet. WebKit keeps values as
// UTF-16.
async function storageOnDisk(home) {
  const folder = join(home, 'data', 'com.hollyfern.nomaridesktop');
  const database = readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name === 'localstorage.sqlite3')
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))[0];
  if (!database) return {};
  const script = 'import json, sqlite3, sys\n'
    + 'rows = sqlite3.connect(sys.argv[1]).execute("SELECT key, value FROM ItemTable")\n'
    + 'print(json.dumps({key: bytes(value).decode("utf-16-le") for key, value in rows}))\n';
  const { stdout } = await run('python3', ['-c', script, database]);
  return JSON.parse(stdout);
}

// WebKit's network process, the program's child that holds the page's web
// storage and writes it; its PID, looked up under /proc.
function networkProcessOf(app) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const close = stat.lastIndexOf(')');
    const command = stat.slice(stat.indexOf('(') + 1, close);
    const parent = Number(stat.slice(close + 2).split(' ')[1]);
    if (parent === app.process.pid && command === 'WebKitNetworkPr') return Number(name);
  }
  return null;
}

// A process that has ended leaves /proc, or lingers there as a zombie
// until its parent (here the init process) reaps it.
function running(pid) {
  try {
    return !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Ends the program with `end`; resolves with its exit code and whether the
// storage's writer had ended by then. A network process still running after
// the program could be writing while the next start reads.
async function endProgram(app, end) {
  const writer = networkProcessOf(app);
  assert.ok(writer, 'the network process runs');
  await end();
  const code = await app.waitForExit();
  return { code, writerEnded: !running(writer), writer };
}

// Whether a start over `home` restores the session: it asks for a worker
// token with what it stored, or it shows the sign-in screen. Quits it.
async function startRestores(home) {
  const since = await mark();
  const app = await launch({ home });
  const restored = await until(async () => {
    if ((await workerTokenRequestsSince(since)).length > 0) return 'restored';
    if (await showsSignInScreen(await app.glance())) return 'sign-in';
    return null;
  }, { timeoutMs: 30000, intervalMs: 100, what: 'a restored session or the sign-in screen' });
  assert.deepEqual(await record({ since, kind: 'http', path: '/api/auth/google/desktop' }), []);
  assert.equal(await app.quit(), 0);
  return restored === 'restored';
}

// Signs in from the sign-in screen. A key sent while the freshly shown
// window is still taking the focus can be lost under load: the button is
// pressed again until the browser is asked for the consent page.
async function signIn(app) {
  const user = new User(app);
  await until(async () => showsSignInScreen(await app.glance()), { what: 'the sign-in screen' });
  const since = await mark();
  await until(async () => {
    await user.pressGoogleButton();
    return waitFor({ since, kind: 'http', path: '/o/oauth2/v2/auth' }, 5000).catch(() => null);
  }, { timeoutMs: 30000, intervalMs: 0, what: 'the sign-in to start' });
  await waitFor({ since, kind: 'ws-event', event: 'open' });
}

const TRIES = 30;

test(`a Quit 0.1 to 0.5 s after signing in keeps the session (${TRIES} tries)`, async () => {
  const lost = [];
  for (let index = 0; index < TRIES; index += 1) {
    const app = await launch();
    try {
      await signIn(app);
    } catch (error) {
      await app.kill();
      throw new Error(`try ${index}: ${error.message}`, { cause: error });
    }
    // The moment of the Quit is what is tried, not a wait for anything.
    const delay = Math.round(100 + Math.random() * 400);
    await sleep(delay);
    const { code, writerEnded } = await endProgram(app, () => app.key('ctrl+q'));
    assert.equal(code, 0);
    const keys = Object.keys(await storageOnDisk(app.home)).sort();
    const restored = await startRestores(app.home);
    if (!restored || !writerEnded || !keys.includes('nm_org')) lost.push({ index, delay, writerEnded, keys, restored });
  }
  assert.deepEqual(lost, [], 'tries whose session was lost');
});

// The sidebar's toggle at the top left of the chat view (window coordinates).
const SIDEBAR_TOGGLE = { x: 274, y: 53 };

test('a setting the page stores just before the desktop\'s SIGTERM is on disk when the program has ended', async () => {
  const app = await launch();
  await signIn(app);
  await new User(app).waitForChatView('quit-storage-before-sigterm');
  assert.equal((await storageOnDisk(app.home)).nm_sb_collapsed, undefined);

  await app.click(SIDEBAR_TOGGLE.x, SIDEBAR_TOGGLE.y);
  const { code, writerEnded } = await endProgram(app, () => app.process.kill('SIGTERM'));
  assert.equal((await storageOnDisk(app.home)).nm_sb_collapsed, '1', 'the setting on disk');
  assert.equal(writerEnded, true, 'the network process ended before the program');
  assert.equal(code, 0, 'SIGTERM ends the program as Quit does');
});

test('a Quit with nothing pending ends with WebKit\'s processes, and a network process that never answers does not hold it', async () => {
  let app = await launch();
  // The language the page stores at its start is on disk: nothing is pending.
  await until(async () => (await storageOnDisk(app.home)).nm_lang, { what: 'the language on disk' });
  const quiet = await endProgram(app, () => app.key('ctrl+q'));
  assert.deepEqual([quiet.code, quiet.writerEnded], [0, true]);

  app = await launch({ home: app.home });
  await until(async () => showsSignInScreen(await app.glance()), { what: 'the sign-in screen' });
  const stuck = networkProcessOf(app);
  process.kill(stuck, 'SIGSTOP');
  try {
    // waitForExit kills the program if it is still running after 15 s.
    assert.equal((await endProgram(app, () => app.key('ctrl+q'))).code, 0, 'ended by itself');
  } finally {
    process.kill(stuck, 'SIGKILL');
  }
});
