// A private system bus with python3-dbusmock stand-ins on it: logind, so
// that a test can make the program believe the machine has just woken from
// sleep, and NetworkManager, so that a test can take the network away and
// give it back. The program finds the bus through DBUS_SYSTEM_BUS_ADDRESS;
// GIO asks NetworkManager for the network's state only when told to
// (`networkMonitorEnvironment`).
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { busWithoutActivation, gdbus, startDbusMock } from './dbus.mjs';
import { start, stop, waitForLine } from './processes.mjs';

const LOGIND = 'org.freedesktop.login1';
const LOGIND_PATH = '/org/freedesktop/login1';
const NETWORK_MANAGER = 'org.freedesktop.NetworkManager';
const NETWORK_MANAGER_PATH = '/org/freedesktop/NetworkManager';

// NetworkManager's global states and connectivity values (NMState,
// NMConnectivityState): GIO reads "no network" below CONNECTED_SITE.
const NM_STATE_DISCONNECTED = 20;
const NM_STATE_CONNECTED_GLOBAL = 70;
const NM_CONNECTIVITY_NONE = 1;
const NM_CONNECTIVITY_FULL = 4;

/** What a program needs to take its network state from the stand-in NetworkManager. */
export const networkMonitorEnvironment = (address) => ({
  DBUS_SYSTEM_BUS_ADDRESS: address,
  GIO_USE_NETWORK_MONITOR: 'networkmanager',
});

/**
 * Starts the bus and the stand-ins asked for. `address` goes into the
 * program's DBUS_SYSTEM_BUS_ADDRESS; with logind, `resume()` has it announce
 * that the machine has resumed from sleep; with NetworkManager (which starts
 * connected), `setNetwork(false)` and `setNetwork(true)` take the network
 * away and bring it back.
 */
export async function startSystemBus({ logind: withLogind = false, networkManager: withNetworkManager = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'nomari-system-bus-'));
  mkdirSync(join(folder, 'run'), { mode: 0o700 });
  const removeFolder = () => rmSync(folder, { recursive: true, force: true });
  process.once('exit', removeFolder);
  const daemon = start('dbus-daemon', [`--config-file=${busWithoutActivation(folder, 'system-bus.conf')}`, '--nofork', '--print-address=1']);
  const mocks = [];
  const stopAll = async () => {
    for (const mock of mocks) await stop(mock);
    await stop(daemon);
    removeFolder();
    process.off('exit', removeFolder);
  };
  try {
    const address = (await waitForLine(daemon, (line) => line.startsWith('unix:'))).trim();
    const startMock = async (template, name, what) => {
      mocks.push(await startDbusMock({
        args: ['--system', '--template', template],
        env: { DBUS_SYSTEM_BUS_ADDRESS: address },
        address,
        name,
        what,
      }));
    };
    if (withLogind) await startMock('logind', LOGIND, 'the stand-in logind');
    if (withNetworkManager) await startMock('networkmanager', NETWORK_MANAGER, 'the stand-in NetworkManager');
    const callNetworkManager = (method, value) => gdbus(address, '--dest', NETWORK_MANAGER,
      '--object-path', NETWORK_MANAGER_PATH, '--method', `org.freedesktop.DBus.Mock.${method}`, String(value));
    return {
      address,
      // dbusmock emits the signal from logind's own connection, which is the
      // only sender the program listens to.
      resume: () => gdbus(address, '--dest', LOGIND, '--object-path', LOGIND_PATH,
        '--method', 'org.freedesktop.DBus.Mock.EmitSignal',
        'org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', '[<false>]'),
      async setNetwork(available) {
        await callNetworkManager('SetConnectivity', available ? NM_CONNECTIVITY_FULL : NM_CONNECTIVITY_NONE);
        await callNetworkManager('SetGlobalConnectionState', available ? NM_STATE_CONNECTED_GLOBAL : NM_STATE_DISCONNECTED);
      },
      stop: stopAll,
    };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

export const startSystemBusWithLogind = () => startSystemBus({ logind: true });
