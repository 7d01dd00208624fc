// A stand-in desktop notification service on the test's session bus:
// python3-dbusmock's notification_daemon template, which owns
// org.freedesktop.Notifications, answers GetCapabilities with the
// capabilities it is given, answers Notify with 1, 2, … for new notices and
// records every call. `notices()` reads the record; `activate` has the
// service announce that the user clicked a notice.
import { gdbus, runPython, startDbusMock } from './dbus.mjs';
import { stop } from './processes.mjs';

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

// One Notify call as the freedesktop interface names its arguments.
function asNotice([appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout]) {
  return { appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout };
}

/**
 * Starts the service on the bus at `sessionBusAddress`. `capabilities` is
 * what it answers to GetCapabilities: with `body-markup` it reads notice
 * bodies as markup.
 */
export async function startNotificationDaemon(sessionBusAddress, { capabilities }) {
  const daemon = await startDbusMock({
    args: ['--template', 'notification_daemon', '--parameters', JSON.stringify({ capabilities: capabilities.join(' ') })],
    env: { DBUS_SESSION_BUS_ADDRESS: sessionBusAddress },
    address: sessionBusAddress,
    name: NAME,
    what: 'the stand-in notification service',
  });

  async function calls() {
    const { stdout } = await runPython('-c', READ_CALLS, sessionBusAddress);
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
