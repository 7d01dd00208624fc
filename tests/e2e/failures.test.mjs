// What the user sees when the service lets the program down, and what the
// program still holds at its next start: a worker token refused at restore,
// a worker handshake refused after sign-in, the service down during sign-in.
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { consentPages, mark, record, setScenario, waitFor, waitForAnswer, workerTokenRequestsSince } from './lib/sandbox.mjs';
import { User } from './lib/user.mjs';
import { signInMessageShown } from './lib/pixels.mjs';
import { useStage } from './lib/stage.mjs';

const stage = useStage();

beforeEach(() => setScenario({ scenario: 'fast' }));

async function start(home) {
  const app = await stage.app({ home }).launch();
  return { app, user: new User(app) };
}

async function signIn(user, screenshot) {
  await user.waitForSignInScreen(screenshot);
  const since = await mark();
  await user.pressGoogleButton();
  return waitFor({ since, kind: 'ws-event', event: 'open' });
}

// Starts the program again over `home` with the service well, and the
// record mark taken just before.
async function restartWithServiceWell(home) {
  await setScenario({ scenario: 'fast' });
  const since = await mark();
  return { since, ...(await start(home)) };
}

// On a first start, presses the Google button and waits for the refusal
// at `path` to be answered and for the sign-in screen to show the failure.
async function signInRefused(user, path, { firstStart, refused }) {
  await user.waitForSignInScreen(firstStart);
  const since = await mark();
  await user.pressGoogleButton();
  const answer = await waitForAnswer({ since, path });
  await user.waitForSignInScreen(refused, { withMessage: true });
  return answer;
}

test('a worker token refused at restore shows the sign-in screen and forgets the session token', async () => {
  let { app, user } = await start();
  const first = await signIn(user, 'failure-token-refused-first-sign-in');
  assert.equal(await app.quit(), 0);
  // The service may see that connection close only after the program has
  // gone; wait for it, so that it is not taken for the next start's.
  await waitFor({ since: first.seq, kind: 'ws-event', event: 'close', connection: first.connection });

  await setScenario({ add: 'worker_token_refused' });
  let since = await mark();
  ({ app, user } = await start(app.home));
  const refused = await waitForAnswer({ since, path: '/api/auth/worker-token' });
  assert.equal(refused.status, 403);
  const screen = await user.waitForSignInScreen('failure-token-refused-at-restore');
  assert.equal(await signInMessageShown(screen), false, 'the sign-in screen shows no message');
  assert.deepEqual(await record({ since, kind: 'ws-event' }), [], 'no worker connection is tried');
  assert.equal(await app.quit(), 0);

  // With the service well again, there is no token left to try.
  ({ since, app, user } = await restartWithServiceWell(app.home));
  await user.waitForSignInScreen('failure-token-refused-next-start');
  assert.deepEqual(await workerTokenRequestsSince(since), []);
  assert.equal(await app.quit(), 0);
});

test('a refused worker handshake after sign-in shows the failure, and the next start connects with the kept session', async () => {
  await setScenario({ add: 'handshake_refused' });
  let { app, user } = await start();
  const handshake = await signInRefused(user, '/ws/v2',
    { firstStart: 'failure-handshake-first-start', refused: 'failure-handshake-refused' });
  assert.equal(handshake.status, 401);
  assert.equal(await app.quit(), 0);

  const consentPagesBefore = consentPages(app).length;
  let since;
  ({ since, app, user } = await restartWithServiceWell(app.home));
  const opened = await waitFor({ since, kind: 'ws-event', event: 'open' });
  assert.equal(opened.orgId, 'ws-hollyfern');
  await user.waitForChatView('failure-handshake-refused-next-start');
  assert.equal(consentPages(app).length, consentPagesBefore, 'no second sign-in');
  assert.equal(await app.quit(), 0);
});

test('the service down during sign-in shows the failure and stores nothing; the Google button works again', async () => {
  await setScenario({ add: 'service_down' });
  let { app, user } = await start();
  const exchange = await signInRefused(user, '/api/auth/google/desktop',
    { firstStart: 'failure-service-down-first-start', refused: 'failure-service-down' });
  assert.equal(exchange.status, 503);
  assert.equal(await app.quit(), 0);

  let since;
  ({ since, app, user } = await restartWithServiceWell(app.home));
  await user.waitForSignInScreen('failure-service-down-next-start');
  assert.deepEqual(await workerTokenRequestsSince(since), [],
    'nothing was stored to restore');

  // Down again, then back: the button the failure gave back signs in.
  await setScenario({ add: 'service_down' });
  since = await mark();
  await user.pressGoogleButton();
  await waitFor({ since, kind: 'http', path: '/api/auth/google/desktop' });
  await user.waitForSignInScreen('failure-service-down-again', { withMessage: true });
  await setScenario({ scenario: 'fast' });
  const opened = await signIn(user, 'failure-service-down-again');
  assert.equal(opened.orgId, 'ws-hollyfern');
  await user.waitForChatView('failure-service-down-signed-in-after');
  assert.equal(await app.quit(), 0);
});
