// A stand-in desktop notification service on the test's session bus:
// python3-dbusmock's notification_daemon template, which owns
// org.freedesktop.Notifications, answers Notify with 1, 2, … for new
// notices and records every call. `notices()` reads the record; `activate`
// has the service announce that the user clicked a notice.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { start, stop, until } from './processes.mjs';

const run = promisify(execFile);

// dbusmock comes as a Debian package for the system's own Python; another
// python3 found first on PATH may not have it.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

const NAME = 'org.freedesktop.Notifications';
const PATH = '/org/freedesktop/Notifications';

// Prints the mock's call record as JSON: [[method, [arguments…]], …]. The
// D-Bus types of dbus-python derive from Python's own, so json takes them.
const READ_CALLS = `
import dbus, json, sys
bus = dbus.bus.BusConnection(sys.argv[1])
mock = dbus.Interface(bus.get_object('${NAME}', '${PATH}'), 'org.freedesktop.DBus.Mock')
print(json.dumps([[method, list(args)] for _, method, args in mock.GetCalls()]))
`;

const gdbus = (address, ...args) => run('gdbus', ['call', '--address', address, ...args]);

async function ownsItsName(address) {
  try {
    const { stdout } = await gdbus(address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', NAME);
    return stdout.includes('true');
  } catch {
    return false;
  }
}

// One Notify call as the freedesktop interface names its arguments.
function asNotice([appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout]) {
  return { appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout };
}

export async function startNotificationDaemon(sessionBusAddress) {
  const daemon = start(PYTHON, ['-m', 'dbusmock', '--template', 'notification_daemon'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: sessionBusAddress },
  });
  let errors = '';
  daemon.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
  try {
    await until(async () => {
      if (daemon.exitCode !== null) throw new Error(`the stand-in notification service ended (${daemon.exitCode}):\n${errors}`);
      return ownsItsName(sessionBusAddress);
    }, { timeoutMs: 20000, what: 'the stand-in notification service on the session bus' });
  } catch (error) {
    await stop(daemon);
    throw error;
  }

  async function calls() {
    const { stdout } = await run(PYTHON, ['-c', READ_CALLS, sessionBusAddress]);
    return JSON.parse(stdout);
  }

  return {
    calls,
    /** The Notify calls so far, in order. */
    notices: async () => (await calls()).filter(([method]) => method === 'Notify').map(([, args]) => asNotice(args)),
    /** The ids passed to CloseNotification so far. */
    closed: async () => (await calls()).filter(([method]) => method === 'CloseNotification').map(([, args]) => args[0]),
    /** The user clicks the notice the service numbered `id`: its default action. */
    activate: (id) => gdbus(sessionBusAddress, '--dest', NAME, '--object-path', PATH,
      '--method', 'org.freedesktop.DBus.Mock.EmitSignal',
      NAME, 'ActionInvoked', 'us', `[<uint32 ${id}>, <'default'>]`),
    stop: () => stop(daemon),
  };
}
