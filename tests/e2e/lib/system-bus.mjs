// A private system bus with a stand-in logind on it (python3-dbusmock's
// logind template), so that a test can make the program believe the machine
// has just woken from sleep. The program finds the bus through
// DBUS_SYSTEM_BUS_ADDRESS.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { busWithoutActivation, gdbus, startDbusMock } from './dbus.mjs';
import { start, stop, waitForLine } from './processes.mjs';

const LOGIND = 'org.freedesktop.login1';
const LOGIND_PATH = '/org/freedesktop/login1';

// Starts the bus and the stand-in logind on it. `address` goes into the
// program's DBUS_SYSTEM_BUS_ADDRESS; `resume()` has logind announce that the
// machine has resumed from sleep.
export async function startSystemBusWithLogind() {
  const folder = mkdtempSync(join(tmpdir(), 'nomari-system-bus-'));
  mkdirSync(join(folder, 'run'), { mode: 0o700 });
  const removeFolder = () => rmSync(folder, { recursive: true, force: true });
  process.once('exit', removeFolder);
  const daemon = start('dbus-daemon', [`--config-file=${busWithoutActivation(folder, 'system-bus.conf')}`, '--nofork', '--print-address=1']);
  let logind = null;
  const stopAll = async () => {
    if (logind) await stop(logind);
    await stop(daemon);
    removeFolder();
    process.off('exit', removeFolder);
  };
  try {
    const address = (await waitForLine(daemon, (line) => line.startsWith('unix:'))).trim();
    logind = await startDbusMock({
      args: ['--system', '--template', 'logind'],
      env: { DBUS_SYSTEM_BUS_ADDRESS: address },
      address,
      name: LOGIND,
      what: 'the stand-in logind',
    });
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
