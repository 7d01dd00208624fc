// The development build: its window shows the page the Vite dev server
// serves on 127.0.0.1:5173, and that page reaches the native side through
// the bridge exactly as the embedded one does (sign-in to the chat view).
//
// Needs the program linked for the dev server: the sandbox build's
// `nomari-dev` target (or any other through NOMARI_DEV_BINARY, such as the
// dev preset's build/dev/nomari), and ports 5173 and 8787 free.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { start, until } from '../e2e/lib/processes.mjs';
import { consentPages } from '../e2e/lib/sandbox.mjs';
import { useStage } from '../e2e/lib/stage.mjs';
import { User } from '../e2e/lib/user.mjs';

const repository = fileURLToPath(new URL('../../', import.meta.url));
const devBinary = process.env.NOMARI_DEV_BINARY ?? `${repository}build/sandbox/nomari-dev`;

const devServerPage = 'http://127.0.0.1:5173/';

const stage = useStage();

before(async () => {
  assert.ok(existsSync(devBinary), `${devBinary} is not built (cmake --build --preset sandbox --target nomari-dev)`);
  const devServer = start(process.execPath, ['node_modules/vite/bin/vite.js', '--config', 'ui/vite.config.js'],
    { cwd: repository, stdio: ['ignore', 'ignore', 'inherit'] });
  // Vite's banner is coloured (and the port split by escapes) whenever CI is
  // set, so readiness is the page being served, not a line of output.
  await until(async () => {
    if (devServer.exitCode !== null) throw new Error(`the dev server ended (${devServer.exitCode})`);
    return fetch(devServerPage).then((response) => response.ok, () => false);
  }, { timeoutMs: 60000, intervalMs: 250, what: `the dev server on ${devServerPage}` });
});

test('the development build signs in through the dev server\'s page', async () => {
  const app = await stage.app({ program: devBinary }).launch();
  const user = new User(app);
  assert.equal(await app.title(), 'No.mari');
  await user.waitForSignInScreen('dev-server-sign-in');

  await user.pressGoogleButton();
  await user.waitForChatView('dev-server-chat');
  assert.equal((await consentPages(app)).length, 1);
  await app.quit();
});
