// The silent self-update at start: when the updater offers a newer version it
// is installed and the program restarts into it. Any failure leaves the
// running version in place until the next start.
import { invoke } from './bridge.js';

export async function checkForUpdate() {
  try {
    const update = await invoke('updater.check');
    if (!update) return;
    await invoke('updater.download_and_install', { rid: update.rid });
    await invoke('process.restart');
  } catch {
    // Nothing to show: the next start tries again.
  }
}
