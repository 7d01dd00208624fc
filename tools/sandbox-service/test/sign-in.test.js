import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startSandbox, newVerifier, challengeOf, authQuery, api } from './support.js';

let sandbox;
before(async () => {
  sandbox = await startSandbox();
});
after(() => sandbox.stop());
beforeEach(() => sandbox.control('reset', {}));

// Follows the consent page's form the way a stand-in browser would: fetch the
// authorisation URL, then submit the decision; returns the redirect target.
async function consent(query, { account = 'alex@hollyfern.example', decision = 'allow' } = {}) {
  const pageResponse = await fetch(`${sandbox.base}/o/oauth2/v2/auth?${query}`);
  assert.equal(pageResponse.status, 200);
  const html = await pageResponse.text();
  const action = /<form method="get" action="([^"]+)"/.exec(html)[1];
  const fields = [...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)]
    .map(([, name, value]) => [name, value.replaceAll('&amp;', '&').replaceAll('&quot;', '"')]);
  const form = new URLSearchParams([...fields, ['account', account], ['decision', decision]]);
  const answer = await fetch(`${sandbox.base}${action}?${form}`, { redirect: 'manual' });
  assert.equal(answer.status, 302);
  return answer.headers.get('location');
}

function codeFrom(location) {
  return new URL(location).searchParams.get('code');
}

test('a full sign-in: consent, redirect with a code, exchange, account', async () => {
  const verifier = newVerifier();
  const location = await consent(authQuery({ port: 50123, challenge: challengeOf(verifier) }));
  assert.match(location, /^http:\/\/127\.0\.0\.1:50123\?code=4%2F0Sbx[^&]+&scope=openid%20email%20profile/);

  const exchange = await api(sandbox.base, 'POST', '/api/auth/google/desktop', {
    body: { code: codeFrom(location), code_verifier: verifier, redirect_uri: 'http://127.0.0.1:50123' },
  });
  assert.equal(exchange.status, 200);
  assert.match(exchange.json.jwt, /^sbx-jwt-/);
  assert.deepEqual(exchange.json.user, { id: 'u-alex', name: 'Alex Park', email: 'alex@hollyfern.example' });

  const me = await api(sandbox.base, 'GET', '/api/me', { jwt: exchange.json.jwt });
  assert.equal(me.json.user.email, 'alex@hollyfern.example');
  assert.equal(me.json.activeWorkspaceId, 'ws-hollyfern');
});

test('the exchange refuses a wrong verifier, a different redirect_uri and a spent code', async () => {
  const verifier = newVerifier();
  const query = authQuery({ port: 50124, challenge: challengeOf(verifier) });
  const cases = [
    { name: 'wrong verifier', body: { code_verifier: newVerifier() }, error: 'invalid_grant' },
    { name: 'other redirect', body: { redirect_uri: 'http://127.0.0.1:50125' }, error: 'redirect_uri_mismatch' },
    { name: 'spent code', spend: true, error: 'invalid_grant' },
  ];
  for (const { name, body, spend, error } of cases) {
    const code = codeFrom(await consent(query));
    const good = { code, code_verifier: verifier, redirect_uri: 'http://127.0.0.1:50124' };
    if (spend) await api(sandbox.base, 'POST', '/api/auth/google/desktop', { body: good });
    const reply = await api(sandbox.base, 'POST', '/api/auth/google/desktop', { body: { ...good, ...body } });
    assert.equal(reply.json.error, error, name);
    assert.equal(typeof reply.json.google_error_description, 'string', name);
    assert.equal(reply.json.jwt, undefined, name);
  }
});

test('Deny redirects without a code, keeping state', async () => {
  const location = await consent(authQuery({ challenge: challengeOf(newVerifier()), state: 's 1' }), { decision: 'deny' });
  const params = new URL(location).searchParams;
  assert.equal(params.get('code'), null);
  assert.equal(params.get('error'), 'access_denied');
  assert.equal(params.get('state'), 's 1');
});

test('an authorisation request outside the installed-application form gets an error page', async () => {
  const challenge = challengeOf(newVerifier());
  const cases = [
    { client_id: 'my-client' },
    { redirect_uri: 'http://localhost:50123' },
    { redirect_uri: 'https://127.0.0.1:50123' },
    { redirect_uri: 'http://127.0.0.1' },
    { code_challenge_method: 'plain' },
    { code_challenge: undefined },
    { code_challenge: 'short' },
    { response_type: 'token' },
  ];
  for (const overrides of cases) {
    const query = authQuery({ challenge, ...overrides });
    for (const path of ['/o/oauth2/v2/auth', '/o/oauth2/v2/auth/decide']) {
      const response = await fetch(`${sandbox.base}${path}?${query}&decision=allow`, { redirect: 'manual' });
      assert.equal(response.status, 400, `${path} ${JSON.stringify(overrides)}`);
      assert.match(await response.text(), /invalid_request/);
    }
  }
});

test('the exchange_error scenario answers the exchange with an error member', async () => {
  await sandbox.control('scenario', { scenario: 'exchange_error' });
  const reply = await api(sandbox.base, 'POST', '/api/auth/google/desktop', {
    body: { code: 'x', code_verifier: newVerifier(), redirect_uri: 'http://127.0.0.1:1' },
  });
  assert.deepEqual(reply.json, { error: 'invalid_grant', google_error_description: 'Bad Request' });
});
