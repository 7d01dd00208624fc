// The program's window: the embedded page, closing that only hides,
// relaunching that shows the same page, and Quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until, sleep } from './lib/processes.mjs';
import { clearRecord, record, waitFor } from './lib/sandbox.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage({ keyring: false });

test('the window shows the embedded page and hides instead of closing', async () => {
  await clearRecord();
  const app = await stage.app().launch();

  assert.equal(await app.title(), 'No.mari');
  assert.deepEqual(await app.geometry(), { width: 1040, height: 720 });

  // The page's boot asks the updater through the bridge; the request that
  // reaches the update server shows that the embedded script ran.
  const check = await waitFor({ kind: 'http', path: '/desktop/latest.json' });
  assert.equal(check.headers.accept, 'application/json');
  assert.match(check.headers['user-agent'], /updater/i);

  await app.screenshot('window-sign-in');

  await app.key('ctrl+w');
  await until(async () => !(await app.isVisible()), { what: 'the window to hide' });
  assert.equal(app.process.exitCode, null, 'closing must not end the program');

  assert.equal(await app.relaunch(), 0, 'the second launch hands over and ends');
  await until(() => app.isVisible(), { what: 'the window to show again' });

  // Same page, not reloaded: no second boot, so no second update check.
  await sleep(1500);
  const checks = await record({ kind: 'http', path: '/desktop/latest.json' });
  assert.equal(checks.length, 1);

  assert.equal(await app.quit(), 0);
});

test('Quit ends the program while its window is hidden', async () => {
  const app = await stage.app().launch();
  await app.key('ctrl+w');
  await until(async () => !(await app.isVisible()), { what: 'the window to hide' });
  // A hidden window takes no keys; the menu's Quit action is reachable the
  // way the desktop reaches it, over the session bus.
  await app.activateAction('quit');
  assert.equal(await app.waitForExit(), 0);
});
