// Google's authorisation endpoint as an installed application meets it: the
// consent page where the user picks an account and allows or denies, and the
// redirect back to the application's loopback listener.
//
// The consent form is a plain GET form that carries the original request's
// parameters, so a test can skip the page and call the decision URL itself:
//   GET /o/oauth2/v2/auth/decide?<the original query>&account=<email>&decision=allow|deny

import { escapeHtml, page, errorPage } from './html.js';
import { redirect, sendHtml } from './http-helpers.js';

export const AUTH_PATH = '/o/oauth2/v2/auth';
export const DECIDE_PATH = '/o/oauth2/v2/auth/decide';

const CLIENT_ID_FORM = /^\d{12}-[a-z0-9]{32}\.apps\.googleusercontent\.com$/;
const LOOPBACK_REDIRECT = /^http:\/\/127\.0\.0\.1:(\d{1,5})(\/[^?#]*)?$/;
const CHALLENGE_FORM = /^[A-Za-z0-9_-]{43}$/;
const FORWARDED = ['client_id', 'redirect_uri', 'response_type', 'scope', 'code_challenge',
  'code_challenge_method', 'access_type', 'prompt', 'state'];

// The reason the request is refused, or null when it is acceptable.
export function authRequestProblem(query) {
  if (!query.client_id) return 'Missing required parameter: client_id';
  if (!CLIENT_ID_FORM.test(query.client_id)) return `The OAuth client was not found: ${query.client_id}`;
  if (!query.redirect_uri) return 'Missing required parameter: redirect_uri';
  const loopback = LOOPBACK_REDIRECT.exec(query.redirect_uri);
  if (!loopback || Number(loopback[1]) < 1 || Number(loopback[1]) > 65535) {
    return `redirect_uri must be a loopback address http://127.0.0.1:<port>: ${query.redirect_uri}`;
  }
  if (query.response_type !== 'code') return 'response_type must be "code"';
  const scopes = (query.scope ?? '').split(' ');
  if (!scopes.includes('openid')) return 'scope must include openid';
  if (!query.code_challenge) return 'Missing required parameter: code_challenge';
  if (!CHALLENGE_FORM.test(query.code_challenge)) return 'code_challenge must be 43 characters of base64url';
  if (query.code_challenge_method !== 'S256') return 'code_challenge_method must be S256';
  return null;
}

function refuse(res, problem) {
  sendHtml(res, 400, errorPage('Error 400: invalid_request', problem));
}

export function showConsent(ctx, res, query) {
  const problem = authRequestProblem(query);
  if (problem) return refuse(res, problem);
  const hidden = FORWARDED.filter((name) => query[name] !== undefined)
    .map((name) => `<input type="hidden" name="${name}" value="${escapeHtml(query[name])}">`)
    .join('\n');
  const accounts = ctx.store.accounts.map((account, index) => `<label class="account">
<input type="radio" name="account" value="${escapeHtml(account.email)}"${index === 0 ? ' checked' : ''}>
${escapeHtml(account.name)} &lt;${escapeHtml(account.email)}&gt;
</label>`).join('\n');
  const body = `<h1>Choose an account</h1>
<p>to continue to <strong>No.mari</strong></p>
<form method="get" action="${DECIDE_PATH}" id="consent">
${hidden}
${accounts}
<p class="note">No.mari will see your name, e-mail address and profile picture (openid email profile).</p>
<div class="buttons">
<button type="submit" name="decision" value="deny" id="deny">Deny</button>
<button type="submit" name="decision" value="allow" id="allow">Allow</button>
</div>
</form>`;
  sendHtml(res, 200, page('Sign in - Google Accounts', body));
}

export function decide(ctx, res, query) {
  const problem = authRequestProblem(query);
  if (problem) return refuse(res, problem);
  const params = [];
  if (query.state !== undefined) params.push(['state', query.state]);
  if (query.decision === 'allow') {
    const account = ctx.store.accountByEmail(query.account ?? ctx.store.accounts[0].email);
    if (!account) return refuse(res, `No such account: ${query.account}`);
    const code = ctx.store.issueCode({
      userId: account.id,
      challenge: query.code_challenge,
      redirectUri: query.redirect_uri,
      clientId: query.client_id,
    });
    // Google puts the granted scope and account index after the code.
    params.push(['code', code], ['scope', query.scope ?? 'openid'], ['authuser', '0'], ['prompt', 'consent']);
  } else if (query.decision === 'deny') {
    params.push(['error', 'access_denied']);
  } else {
    return refuse(res, 'decision must be allow or deny');
  }
  // encodeURIComponent writes spaces as %20 and slashes as %2F, as Google does.
  const encoded = params.map(([name, value]) => `${name}=${encodeURIComponent(value)}`).join('&');
  // The loopback address carries no query of its own (the form check above
  // allows none), so the parameters start a fresh one.
  redirect(res, `${query.redirect_uri}?${encoded}`);
}
