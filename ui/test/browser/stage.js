// What the Chromium test files stand on: a stand-in worker, the built page
// served on loopback and one browser, started once per file and closed after
// it; and the account most signed-in views are drawn for.
import { afterAll, beforeAll } from 'vitest';
import { startWorker } from './worker-stand-in.js';
import { launchChromium, startPage } from './harness.js';

export const SIGNED_IN_ACCOUNT = {
  name: 'Jiwoo Han',
  email: 'jiwoo@example.com',
  wsName: 'Alpha Studio',
  activeWorkspaceId: 'w-1',
  workspaces: [
    { id: 'w-1', name: 'Alpha Studio', role: 'owner', department: null, agentStatus: 'connected' },
    { id: 'w-2', name: 'Northwind', role: 'member', department: 'Operations' },
  ],
  settings: { autonomous: true, autoApprove: false },
};

/** Web storage of a user signed in as `account` in its active workspace. */
export function signedInStorage(account) {
  return { nm_org: account.activeWorkspaceId, nm_name: account.name, nm_email: account.email, nm_ws: account.wsName };
}

/**
 * Starts the worker, the page server and the browser before the file's tests
 * and closes them after; their handles are on the returned object once the
 * tests run.
 */
export function useBrowserStage() {
  const stage = { worker: null, served: null, browser: null };
  beforeAll(async () => {
    stage.worker = await startWorker();
    stage.served = await startPage({ workerOrigin: stage.worker.origin });
    stage.browser = await launchChromium();
  });
  afterAll(async () => {
    await stage.browser?.close();
    await stage.served?.close();
    await stage.worker?.close();
  });
  return stage;
}
