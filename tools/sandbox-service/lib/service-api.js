// The service's web API: the code exchange of the desktop sign-in, the
// account, worker tokens and workspace creation. Refusals are JSON bodies
// with an `error` member, as the real service sends them; the client reads
// the body whatever the status, so the statuses are only for humans.

import { workspaceEntry } from './workspace-shapes.js';
import { UNUSABLE_WORKSPACE_ENTRIES } from './seed.js';
import { s256Challenge, isWellFormedVerifier } from './pkce.js';
import { bearerToken, parseJson, sendJson } from './http-helpers.js';

const UNAUTHORIZED = { error: 'unauthorized' };

export const API_ROUTES = {
  'POST /api/auth/google/desktop': exchangeCode,
  'GET /api/me': account,
  'POST /api/auth/worker-token': workerToken,
  'POST /api/workspaces': createWorkspace,
};

function exchangeCode(ctx, req, res, bodyText) {
  if (ctx.scenarios.has('exchange_error')) {
    return sendJson(res, 400, { error: 'invalid_grant', google_error_description: 'Bad Request' });
  }
  const body = parseJson(bodyText);
  const { code, code_verifier: verifier, redirect_uri: redirectUri } = body ?? {};
  if (typeof code !== 'string' || typeof verifier !== 'string' || typeof redirectUri !== 'string') {
    return sendJson(res, 400, { error: 'invalid_request', google_error_description: 'code, code_verifier and redirect_uri are required' });
  }
  // A code is spent by its first exchange, whether that succeeds or not.
  const grant = ctx.store.takeCode(code);
  if (!grant) {
    return sendJson(res, 400, { error: 'invalid_grant', google_error_description: 'Malformed auth code.' });
  }
  if (grant.redirectUri !== redirectUri) {
    return sendJson(res, 400, { error: 'redirect_uri_mismatch', google_error_description: 'Bad Request' });
  }
  if (!isWellFormedVerifier(verifier) || s256Challenge(verifier) !== grant.challenge) {
    return sendJson(res, 400, { error: 'invalid_grant', google_error_description: 'code_verifier does not match the code_challenge' });
  }
  const user = ctx.store.accountById(grant.userId);
  const jwt = ctx.store.openSession(user.id);
  sendJson(res, 200, { jwt, user: { id: user.id, name: user.name, email: user.email } });
}

function signedInUser(ctx, req, res) {
  const user = ctx.store.userForSession(bearerToken(req));
  if (!user) sendJson(res, 401, UNAUTHORIZED);
  return user;
}

// The account reply lists each visible workspace in its membership's
// member-name variant; in the other_workspaces scenario, entries a client
// must drop are mixed in after the first two.
export function accountReply(ctx, user) {
  const memberships = ctx.store.visibleMemberships(user.id, ctx.scenarios);
  const entries = memberships.map((m) => workspaceEntry(ctx.store.workspaces.get(m.orgId), m));
  if (ctx.scenarios.has('other_workspaces')) entries.splice(2, 0, ...UNUSABLE_WORKSPACE_ENTRIES);
  const reply = { user: { id: user.id, name: user.name, email: user.email }, workspaces: entries };
  const activeId = ctx.store.activeWorkspaceId(user.id, ctx.scenarios);
  if (activeId) {
    const active = memberships.find((m) => m.orgId === activeId);
    reply.activeWorkspaceId = activeId;
    reply.active = { id: activeId, role: active.role };
    reply.settings = { ...ctx.store.workspaces.get(activeId).settings };
  }
  return reply;
}

function account(ctx, req, res) {
  const user = signedInUser(ctx, req, res);
  if (user) sendJson(res, 200, accountReply(ctx, user));
}

function workerToken(ctx, req, res, bodyText) {
  const user = signedInUser(ctx, req, res);
  if (!user) return;
  if (ctx.scenarios.has('worker_token_refused')) {
    return sendJson(res, 403, { error: 'worker token refused for this workspace' });
  }
  const orgId = parseJson(bodyText)?.orgId;
  if (typeof orgId !== 'string' || orgId === '') {
    return sendJson(res, 400, { error: 'orgId is required' });
  }
  if (!ctx.store.membership(user.id, orgId, ctx.scenarios)) {
    return sendJson(res, 403, { error: 'not a member of this workspace' });
  }
  sendJson(res, 200, { token: ctx.store.issueWorkerToken(user.id, orgId), orgId, expiresIn: 3600 });
}

function createWorkspace(ctx, req, res, bodyText) {
  const user = signedInUser(ctx, req, res);
  if (!user) return;
  if (ctx.scenarios.has('create_workspace_refused')) {
    return sendJson(res, 403, { error: 'workspace limit reached' });
  }
  const name = parseJson(bodyText)?.name;
  if (typeof name !== 'string' || name.trim() === '') {
    return sendJson(res, 400, { error: 'name is required' });
  }
  const workspace = ctx.store.createWorkspace(user.id, name);
  sendJson(res, 201, { workspace: { id: workspace.id, name: workspace.name, role: 'owner' } });
}
