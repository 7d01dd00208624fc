// A stand-in for the desktop's settings portal (xdg-desktop-portal's
// org.freedesktop.portal.Settings), served by python3-dbusmock on the
// program's session bus, so that a test can set the desktop's style and
// change it while the program runs.
import { gdbus, startDbusMock } from './dbus.mjs';
import { stop } from './processes.mjs';

const PORTAL = 'org.freedesktop.portal.Desktop';
const PORTAL_PATH = '/org/freedesktop/portal/desktop';
const SETTINGS = 'org.freedesktop.portal.Settings';

// The portal's numbers for each style.
export const PORTAL_SCHEMES = { none: 0, dark: 1, light: 2 };

const call = (address, method, ...args) => gdbus(address, '--dest', PORTAL, '--object-path', PORTAL_PATH,
  '--method', method, ...args);

// Starts the stand-in on the bus at `address`, answering `scheme` ('light',
// 'dark' or 'none') until told otherwise. It owns the portal's name before
// the program starts, so the bus never starts a real portal for it.
export async function startSettingsPortal(address, scheme) {
  const mock = await startDbusMock({
    args: ['--session', PORTAL, PORTAL_PATH, SETTINGS],
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    address,
    name: PORTAL,
    what: 'the stand-in settings portal',
  });
  const answer = (name) => call(address, 'org.freedesktop.DBus.Mock.AddMethod', SETTINGS, 'ReadOne', 'ss', 'v',
    `ret = dbus.UInt32(${PORTAL_SCHEMES[name]})`);
  try {
    await answer(scheme);
  } catch (error) {
    await stop(mock);
    throw error;
  }
  return {
    // The desktop changes its style: later reads answer the new one, and the
    // change is announced as the portal announces it.
    change: async (name) => {
      await answer(name);
      await call(address, 'org.freedesktop.DBus.Mock.EmitSignal', SETTINGS, 'SettingChanged', 'ssv',
        `[<'org.freedesktop.appearance'>, <'color-scheme'>, <<uint32 ${PORTAL_SCHEMES[name]}>>]`);
    },
    stop: () => stop(mock),
  };
}
