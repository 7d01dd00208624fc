// A private X display (Xvfb) and D-Bus session bus for the program under test.
import { existsSync } from 'node:fs';
import { start, stop, until, waitForLine } from './processes.mjs';

export async function startDisplay() {
  for (let number = 90; number < 120; number += 1) {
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

export async function startSessionBus() {
  const daemon = start('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  const address = await waitForLine(daemon, (line) => line.startsWith('unix:'));
  return { address: address.trim(), stop: () => stop(daemon) };
}
