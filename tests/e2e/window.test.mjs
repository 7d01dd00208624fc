// The program's window: the embedded page, closing that only hides,
// relaunching that shows the same page, and Quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/processes.mjs';
import { clearRecord, mark, record, waitFor } from './lib/sandbox.mjs';
import { useStage } from './lib/stage.mjs';
import { User } from './lib/user.mjs';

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

  // Same page, not reloaded: no second boot, so no second update check. A
  // booting page asks for updates before it draws its first screen, so once
  // the page on screen has taken a key press and started a sign-in, the
  // check of any reload would already be on record.
  const since = await mark();
  await new User(app).pressGoogleButton();
  await waitFor({ since, kind: 'http', path: '/o/oauth2/v2/auth' });
  const checks = await record({ kind: 'http', path: '/desktop/latest.json' });
  assert.equal(checks.length, 1);
  // The sign-in ends before Quit, so that nothing of it is left running.
  await waitFor({ since, kind: 'ws-event', event: 'open' });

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
