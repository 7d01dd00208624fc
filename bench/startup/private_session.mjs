// A private X display and D-Bus session bus for one run of one program, so
// that no run inherits a window, a bus name or a service from another.
// Kept here rather than shared with the end-to-end tests: a benchmark wants
// the plainest session, and theirs grows whatever their stories need.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start, stop, until, waitForLine } from '../../tests/e2e/lib/processes.mjs';

export async function startPrivateDisplay() {
  for (let number = 150; number < 200; number += 1) {
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const xvfb = start('Xvfb', [`:${number}`, '-screen', '0', '1280x900x24', '-nolisten', 'tcp']);
    try {
      await until(() => existsSync(`/tmp/.X11-unix/X${number}`), { timeoutMs: 10000, what: 'Xvfb' });
      return { name: `:${number}`, stop: () => stop(xvfb) };
    } catch {
      await stop(xvfb);
    }
  }
  throw new Error('no free X display number');
}

// A session bus with no service folders: nothing is started on demand, so
// asking for the Secret Service fails at once, as on a desktop with no stored
// session, instead of activating a keyring that waits for an unlock.
function busConfiguration(folder) {
  const file = join(folder, 'bus.conf');
  writeFileSync(file, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${join(folder, 'run')}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  return file;
}

export async function startPrivateBus() {
  const folder = mkdtempSync(join(tmpdir(), 'nomari-bench-bus-'));
  mkdirSync(join(folder, 'run'), { mode: 0o700 });
  const daemon = start('dbus-daemon', [`--config-file=${busConfiguration(folder)}`, '--nofork', '--print-address=1']);
  try {
    const address = await waitForLine(daemon, (line) => line.startsWith('unix:'));
    return {
      address: address.trim(),
      stop: async () => {
        await stop(daemon);
        rmSync(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await stop(daemon);
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}
