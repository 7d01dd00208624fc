// The service's web pages that the program opens in the browser: billing and
// the sign-in handoff into a workspace's web set-up. They only have to show
// that the right user and workspace arrived.

import { escapeHtml, page, errorPage } from './html.js';
import { sendHtml } from './http-helpers.js';

export const PAGE_ROUTES = {
  'GET /ko/billing': billing,
  'GET /api/auth/handoff': handoff,
};

function describe(ctx, jwt, orgId) {
  const user = ctx.store.userForSession(jwt);
  if (!user) return { problem: 'The session in the link is not valid. Sign in again.' };
  const membership = ctx.store.membership(user.id, orgId, ctx.scenarios);
  if (!membership) return { problem: `You are not a member of the workspace "${orgId ?? ''}".` };
  return { user, membership, workspace: ctx.store.workspaces.get(orgId) };
}

function billing(ctx, req, res, _body, query) {
  const found = describe(ctx, query.t, query.org);
  if (found.problem) return sendHtml(res, 401, errorPage('결제', found.problem));
  const { user, workspace } = found;
  sendHtml(res, 200, page(`결제 · ${workspace.name}`, `<h1>결제 · ${escapeHtml(workspace.name)}</h1>
<dl id="billing">
<dt>Workspace</dt><dd id="org">${escapeHtml(workspace.id)}</dd>
<dt>Plan</dt><dd id="plan">${escapeHtml(workspace.plan)} (${escapeHtml(workspace.planStatus)})</dd>
<dt>Signed in as</dt><dd id="user">${escapeHtml(user.email)}</dd>
</dl>`, 'ko'));
}

function handoff(ctx, req, res, _body, query) {
  const found = describe(ctx, query.t, query.ws);
  if (found.problem) return sendHtml(res, 401, errorPage('Workspace set-up', found.problem));
  const { user, workspace } = found;
  sendHtml(res, 200, page(`Set up ${workspace.name}`, `<h1>Set up ${escapeHtml(workspace.name)}</h1>
<p>Agents, departments and invitations for this workspace are managed here.</p>
<dl id="handoff">
<dt>Workspace</dt><dd id="ws">${escapeHtml(workspace.id)}</dd>
<dt>Signed in as</dt><dd id="user">${escapeHtml(user.email)}</dd>
<dt>Return to</dt><dd id="next">${escapeHtml(query.next ?? '')}</dd>
<dt>Locale</dt><dd id="locale">${escapeHtml(query.locale ?? '')}</dd>
</dl>`, query.locale ?? 'ko'));
}
