// A private system bus with a stand-in logind on it (python3-dbusmock's
// logind template), so that a test can make the program believe the machine
// has just woken from sleep. The program finds the bus through
// DBUS_SYSTEM_BUS_ADDRESS.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { start, stop, until, waitForLine } from './processes.mjs';

const run = promisify(execFile);

// dbusmock comes as a Debian package for the system's own Python; another
// python3 found first on PATH may not have it.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

const LOGIND = 'org.freedesktop.login1';
const LOGIND_PATH = '/org/freedesktop/login1';

// The test bus configuration, which starts nothing on demand, listening in
// `folder`.
function busConfiguration(folder) {
  const file = join(folder, 'system-bus.conf');
  const template = readFileSync(new URL('../../support/bus-without-activation.conf', import.meta.url), 'utf8');
  writeFileSync(file, template.replaceAll('@SOCKET_FOLDER@', join(folder, 'run')));
  return file;
}

const gdbus = (address, ...args) => run('gdbus', ['call', '--address', address, ...args]);

async function logindIsOnBus(address) {
  try {
    const { stdout } = await gdbus(address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', LOGIND);
    return stdout.includes('true');
  } catch {
    return false;
  }
}

// Starts the bus and the stand-in logind on it. `address` goes into the
// program's DBUS_SYSTEM_BUS_ADDRESS; `resume()` has logind announce that the
// machine has resumed from sleep.
export async function startSystemBusWithLogind() {
  const folder = mkdtempSync(join(tmpdir(), 'nomari-system-bus-'));
  mkdirSync(join(folder, 'run'), { mode: 0o700 });
  const removeFolder = () => rmSync(folder, { recursive: true, force: true });
  process.once('exit', removeFolder);
  const daemon = start('dbus-daemon', [`--config-file=${busConfiguration(folder)}`, '--nofork', '--print-address=1']);
  let logind = null;
  const stopAll = async () => {
    if (logind) await stop(logind);
    await stop(daemon);
    removeFolder();
    process.off('exit', removeFolder);
  };
  try {
    const address = (await waitForLine(daemon, (line) => line.startsWith('unix:'))).trim();
    logind = start(PYTHON, ['-m', 'dbusmock', '--system', '--template', 'logind'], {
      stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: address },
    });
    let errors = '';
    logind.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
    await until(async () => {
      if (logind.exitCode !== null) throw new Error(`the stand-in logind ended (${logind.exitCode}):\n${errors}`);
      return logindIsOnBus(address);
    }, { timeoutMs: 20000, what: 'the stand-in logind on the system bus' });
    return {
      address,
      // dbusmock emits the signal from logind's own connection, which is the
      // only sender the program listens to.
      resume: () => gdbus(address, '--dest', LOGIND, '--object-path', LOGIND_PATH,
        '--method', 'org.freedesktop.DBus.Mock.EmitSignal',
        'org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', '[<false>]'),
      stop: stopAll,
    };
  } catch (error) {
    await stopAll();
    throw error;
  }
}
