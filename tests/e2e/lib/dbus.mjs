// What the tests' private D-Bus buses and their python3-dbusmock stand-ins
// share: a bus configuration that activates nothing, asking a bus whether a
// name has an owner, and starting a stand-in until it owns its name.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { start, stop, until } from './processes.mjs';

const run = promisify(execFile);

// dbusmock comes as a Debian package for the system's own Python; another
// python3 found first on PATH may not have it.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

/** `gdbus call` on the bus at `address`. */
export const gdbus = (address, ...args) => run('gdbus', ['call', '--address', address, ...args]);

/**
 * Writes `fileName` in `folder`: a bus that starts nothing on demand (no
 * service folders), its socket in `folder`/run, so that nothing is activated
 * behind the test's back.
 */
export function busWithoutActivation(folder, fileName) {
  const file = join(folder, fileName);
  const template = readFileSync(new URL('../../support/bus-without-activation.conf', import.meta.url), 'utf8');
  writeFileSync(file, template.replaceAll('@SOCKET_FOLDER@', join(folder, 'run')));
  return file;
}

/** Whether `name` has an owner on the bus at `address`; asking starts nothing. */
export async function nameHasOwner(address, name) {
  try {
    const { stdout } = await gdbus(address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', name);
    return stdout.includes('true');
  } catch {
    return false;
  }
}

/**
 * Starts `python3 -m dbusmock` with `args` on the bus named by `env` and
 * returns it once it owns `name` on the bus at `address`; `what` names it in
 * errors, which carry the end of what it printed.
 */
export async function startDbusMock({ args, env, address, name, what }) {
  const mock = start(PYTHON, ['-m', 'dbusmock', ...args], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, ...env },
  });
  let errors = '';
  mock.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
  try {
    await until(async () => {
      if (mock.exitCode !== null) throw new Error(`${what} ended (${mock.exitCode}):\n${errors}`);
      return nameHasOwner(address, name);
    }, { timeoutMs: 20000, what: `${what} on the bus` });
  } catch (error) {
    await stop(mock);
    throw error;
  }
  return mock;
}

/** Runs a Python snippet with the dbusmock stand-ins' Python. */
export const runPython = (...args) => run(PYTHON, args);
