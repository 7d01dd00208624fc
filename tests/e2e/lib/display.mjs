// A private X display (Xvfb) and D-Bus session bus for the program under test.
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { busWithoutActivation, nameHasOwner } from './dbus.mjs';
import { start, stop, until, waitForLine } from './processes.mjs';

const run = promisify(execFile);

// Xvfb picks a free display number itself and writes it to the descriptor
// named by -displayfd once it accepts connections, so the number read there
// is this Xvfb's own and ready: no guessing from socket or lock files that
// another server may be creating at the same moment.
const DISPLAY_FD = 3;

function displayNumber(xvfb, timeoutMs) {
  return new Promise((resolve, reject) => {
    let written = '';
    let errors = '';
    const finish = (error, number) => {
      clearTimeout(timer);
      xvfb.stdio[DISPLAY_FD].off('data', onData);
      xvfb.off('exit', onExit);
      xvfb.off('error', onError);
      if (error) reject(error);
      else resolve(number);
    };
    const onData = (chunk) => {
      written += chunk;
      const end = written.indexOf('\n');
      if (end === -1) return;
      const number = written.slice(0, end).trim();
      if (/^\d+$/.test(number)) finish(null, number);
      else finish(new Error(`Xvfb named no display number: ${JSON.stringify(written)}`));
    };
    const onExit = (code, signal) => finish(new Error(`Xvfb ended (${code ?? signal}) before naming its display:\n${errors}`));
    const onError = (error) => finish(new Error(`cannot start Xvfb: ${error.message}`));
    const timer = setTimeout(() => finish(new Error(`Xvfb named no display within ${timeoutMs} ms:\n${errors}`)), timeoutMs);
    // Read on: Xvfb writes warnings there and must never block on a full pipe.
    xvfb.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
    xvfb.stdio[DISPLAY_FD].setEncoding('utf8');
    xvfb.stdio[DISPLAY_FD].on('data', onData);
    xvfb.once('exit', onExit);
    xvfb.once('error', onError);
  });
}

// -noreset: by default an X server resets when its last client leaves, and
// drops any client whose connection it is setting up at that moment; with
// xdotool and import coming and going, a program starting then would fail
// with "cannot open display".
export async function startDisplay({ timeoutMs = 20000 } = {}) {
  const xvfb = start('Xvfb', ['-displayfd', String(DISPLAY_FD), '-noreset', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  try {
    const number = await displayNumber(xvfb, timeoutMs);
    return { name: `:${number}`, stop: () => stop(xvfb) };
  } catch (error) {
    await stop(xvfb);
    throw error;
  }
}

function readDefaultAlias(address) {
  return run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', '/org/freedesktop/secrets', '--method', 'org.freedesktop.Secret.Service.ReadAlias', 'default'],
  { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } }).then(({ stdout }) => stdout, () => '');
}

// gnome-keyring-daemon as the bus's Secret Service, its keyrings in `folder`.
// `--unlock` reads the login keyring's password from standard input: an
// empty line creates that keyring with an empty password, unlocked, and
// makes it the default collection.
async function startKeyring(folder, address) {
  const keyring = start('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    stdio: ['pipe', 'ignore', 'ignore'],
    env: {
      ...process.env,
      HOME: folder,
      XDG_DATA_HOME: join(folder, 'data'),
      XDG_RUNTIME_DIR: join(folder, 'run'),
      DBUS_SESSION_BUS_ADDRESS: address,
    },
  });
  keyring.stdin.end('\n');
  try {
    // Calling the Secret Service before our daemon owns its name would make
    // the bus start a second, locked one of its own.
    await until(() => nameHasOwner(address, 'org.freedesktop.secrets'), { timeoutMs: 20000, what: 'the keyring on the bus' });
    await until(async () => (await readDefaultAlias(address)).includes('/collection/'),
      { timeoutMs: 20000, what: 'an unlocked default keyring' });
  } catch (error) {
    await stop(keyring);
    throw error;
  }
  return keyring;
}

// The session bus, with an unlocked gnome-keyring-daemon on it as the
// credential store unless `keyring` is false (then the bus has no Secret
// Service at all). Stopping the bus stops the keyring with it.
export async function startSessionBus({ keyring = true } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'nomari-bus-'));
  mkdirSync(join(folder, 'run'), { mode: 0o700 });
  const removeFolder = () => rmSync(folder, { recursive: true, force: true });
  // Suites often end with processes.mjs's stopAll rather than stop().
  process.once('exit', removeFolder);
  const args = keyring ? ['--session'] : [`--config-file=${busWithoutActivation(folder, 'bus.conf')}`];
  const daemon = start('dbus-daemon', [...args, '--nofork', '--print-address=1']);
  let secrets = null;
  const stopBus = async () => {
    if (secrets) await stop(secrets);
    await stop(daemon);
    removeFolder();
    process.off('exit', removeFolder);
  };
  try {
    const address = (await waitForLine(daemon, (line) => line.startsWith('unix:'))).trim();
    if (keyring) secrets = await startKeyring(folder, address);
    return { address, stop: stopBus };
  } catch (error) {
    await stopBus();
    throw error;
  }
}
