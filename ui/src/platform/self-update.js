// The silent self-update at start: when the updater offers a newer version it
// is installed and the program restarts into it. Any failure leaves the
// running version in place until the next start.
import { invoke } from './bridge.js';

/**
 * `beforeRestart` runs once the new version is in place, just before the
 * restart is asked for (the page keeps what it must find again);
 * `restartFailed` runs when the restart is refused.
 */
export async function checkForUpdate({ beforeRestart = () => {}, restartFailed = () => {} } = {}) {
  try {
    const update = await invoke('updater.check');
    if (!update) return;
    await invoke('updater.download_and_install', { rid: update.rid });
  } catch {
    // Nothing to show: the next start tries again.
    return;
  }
  beforeRestart();
  try {
    await invoke('process.restart');
  } catch {
    restartFailed();
  }
}
