// A stand-in for the desktop's settings portal (xdg-desktop-portal's
// org.freedesktop.portal.Settings), served by python3-dbusmock on the
// program's session bus, so that a test can set the desktop's style and
// change it while the program runs.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { start, stop, until } from './processes.mjs';

const run = promisify(execFile);

// dbusmock comes as a Debian package for the system's own Python.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

const PORTAL = 'org.freedesktop.portal.Desktop';
const PORTAL_PATH = '/org/freedesktop/portal/desktop';
const SETTINGS = 'org.freedesktop.portal.Settings';

// The portal's numbers for each style.
export const PORTAL_SCHEMES = { none: 0, dark: 1, light: 2 };

const call = (address, method, ...args) => run('gdbus', ['call', '--address', address, '--dest', PORTAL,
  '--object-path', PORTAL_PATH, '--method', method, ...args]);

async function portalIsOnBus(address) {
  try {
    const { stdout } = await run('gdbus', ['call', '--address', address, '--dest', 'org.freedesktop.DBus',
      '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', PORTAL]);
    return stdout.includes('true');
  } catch {
    return false;
  }
}

// Starts the stand-in on the bus at `address`, answering `scheme` ('light',
// 'dark' or 'none') until told otherwise. It owns the portal's name before
// the program starts, so the bus never starts a real portal for it.
export async function startSettingsPortal(address, scheme) {
  const mock = start(PYTHON, ['-m', 'dbusmock', '--session', PORTAL, PORTAL_PATH, SETTINGS], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
  });
  let errors = '';
  mock.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
  const answer = (name) => call(address, 'org.freedesktop.DBus.Mock.AddMethod', SETTINGS, 'ReadOne', 'ss', 'v',
    `ret = dbus.UInt32(${PORTAL_SCHEMES[name]})`);
  try {
    await until(async () => {
      if (mock.exitCode !== null) throw new Error(`the stand-in portal ended (${mock.exitCode}):\n${errors}`);
      return portalIsOnBus(address);
    }, { timeoutMs: 20000, what: 'the stand-in settings portal on the session bus' });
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
