// The test controls under /__sandbox/: read and clear the record, wait for an
// entry, switch scenarios, make the worker send, hang up, refuse, stall or
// expire its tokens, mint a session without the browser, and look at or
// reset the in-memory world. Requests to these paths are not themselves
// recorded.

import { filterFromQuery } from './record.js';
import { namesFrom } from './scenarios.js';
import { Store } from './store.js';
import { accountReply } from './service-api.js';
import { parseJson, readBody, sendJson } from './http-helpers.js';
import { longHistory } from './long-history.js';

export const CONTROL_PREFIX = '/__sandbox/';
const DEFAULT_WAIT_MS = 10_000;
const MAX_WAIT_MS = 120_000;

const ROUTES = {
  'GET /__sandbox/record': (ctx, query) => [200, ctx.record.list(filterFromQuery(query))],
  'POST /__sandbox/record/clear': (ctx) => {
    ctx.record.clear();
    return [200, { cleared: true }];
  },
  'GET /__sandbox/wait': waitForEntry,
  'GET /__sandbox/scenario': (ctx) => [200, ctx.scenarios.describe()],
  'POST /__sandbox/scenario': changeScenario,
  'POST /__sandbox/push': push,
  'POST /__sandbox/disconnect': (ctx, query) => [200, {
    closed: ctx.worker.disconnect({
      connection: query.connection,
      code: query.code ? Number(query.code) : 1000,
      reason: query.reason ?? '',
      how: query.how ?? 'close',
    }),
  }],
  'POST /__sandbox/worker/refuse': refuseConnections,
  'POST /__sandbox/worker/stall': (ctx, query) => [200, { stalled: ctx.worker.stall({ connection: query.connection }) }],
  'POST /__sandbox/worker/expire-tokens': (ctx) => [200, { expired: ctx.store.expireWorkerTokens() }],
  'POST /__sandbox/session': openSession,
  'POST /__sandbox/conversation': addLongConversation,
  'GET /__sandbox/state': (ctx) => [200, { ...ctx.store.snapshot(), connections: ctx.worker.connections() }],
  'POST /__sandbox/reset': (ctx) => {
    ctx.worker.closeAll();
    ctx.store = new Store();
    ctx.record.clear();
    ctx.scenarios.set([]);
    return [200, { reset: true }];
  },
};

export async function control(ctx, req, res, url, query) {
  const route = ROUTES[`${req.method} ${url.pathname}`];
  if (!route) return sendJson(res, 404, { error: `no control endpoint ${req.method} ${url.pathname}` });
  try {
    const bodyText = await readBody(req);
    const [status, value] = await route(ctx, query, bodyText);
    sendJson(res, status, value);
  } catch (error) {
    sendJson(res, 400, { error: error.message });
  }
}

async function waitForEntry(ctx, query) {
  const timeoutMs = Math.min(Number(query.timeoutMs ?? DEFAULT_WAIT_MS), MAX_WAIT_MS);
  const entry = await ctx.record.waitFor(filterFromQuery(query), timeoutMs);
  return entry ? [200, entry] : [408, { error: 'timeout', filter: filterFromQuery(query) }];
}

// Body: { scenario: name | [names] } replaces the active set ("default" or []
// clears it); { add }, { remove } adjust it; stepDelayMs, chunkDelayMs and
// slowMs change the timing; updatesDir (a path or null) the update folder.
function changeScenario(ctx, _query, bodyText) {
  const body = parseJson(bodyText);
  if (!body || typeof body !== 'object') throw new Error('expected a JSON object');
  if ('scenario' in body) ctx.scenarios.set(namesFrom(body.scenario));
  if ('add' in body) ctx.scenarios.add(namesFrom(body.add));
  if ('remove' in body) ctx.scenarios.remove(namesFrom(body.remove));
  for (const name of ['stepDelayMs', 'chunkDelayMs', 'slowMs']) {
    if (name in body) {
      if (!Number.isFinite(body[name]) || body[name] < 0) throw new Error(`${name} must be a number of milliseconds`);
      ctx.scenarios.timing[name] = body[name];
    }
  }
  if ('updatesDir' in body) ctx.scenarios.updatesDir = body.updatesDir || null;
  return [200, ctx.scenarios.describe()];
}

// Body: { seconds }: every worker handshake is refused with 503 for that
// long; 0 ends a refusal at once.
function refuseConnections(ctx, _query, bodyText) {
  const seconds = parseJson(bodyText)?.seconds;
  if (!Number.isFinite(seconds) || seconds < 0) throw new Error('seconds must be a number, 0 or more');
  return [200, { refusingUntil: ctx.worker.refuseFor(seconds) }];
}

// Body: the frame to send. With ?raw=1 the body goes out exactly as sent
// (for frames that are not JSON); with ?binary=1 as a binary frame;
// ?connection=N picks one connection, otherwise every open one receives it.
function push(ctx, query, bodyText) {
  const raw = query.raw === '1' || query.binary === '1';
  if (!raw && parseJson(bodyText) === undefined) throw new Error('the body must be the JSON frame to send (or use ?raw=1)');
  const text = raw ? bodyText : JSON.stringify(parseJson(bodyText));
  return [200, { sent: ctx.worker.push(text, { connection: query.connection, binary: query.binary === '1' }) }];
}

const MAX_HISTORY_MESSAGES = 20_000;

// A conversation with a long history (long-history.js), the most recent of
// the account's in the workspace. Body: { count, title, email, orgId }; the
// first account and its first workspace when absent.
function addLongConversation(ctx, _query, bodyText) {
  const body = parseJson(bodyText) ?? {};
  const count = body.count;
  if (!Number.isInteger(count) || count < 1 || count > MAX_HISTORY_MESSAGES) {
    throw new Error(`count must be a whole number from 1 to ${MAX_HISTORY_MESSAGES}`);
  }
  const account = ctx.store.accountByEmail(body.email ?? ctx.store.accounts[0].email);
  if (!account) throw new Error(`no account ${body.email}`);
  const orgId = body.orgId ?? ctx.store.memberships.find((membership) => membership.userId === account.id)?.orgId;
  if (!orgId) throw new Error('the account has no workspace');
  const title = typeof body.title === 'string' && body.title !== '' ? body.title : `Long history (${count})`;
  const conversation = ctx.store.startConversation({ userId: account.id, orgId, title });
  for (const { role, text } of longHistory(count)) ctx.store.appendMessage(conversation, role, text);
  return [200, { id: conversation.id, messages: count }];
}

// A session for a seeded account without going through the browser, for
// tests that start after sign-in. Body: { email } (the first account when
// absent).
function openSession(ctx, _query, bodyText) {
  const email = parseJson(bodyText)?.email ?? ctx.store.accounts[0].email;
  const account = ctx.store.accountByEmail(email);
  if (!account) throw new Error(`no account ${email}`);
  const jwt = ctx.store.openSession(account.id);
  return [200, { jwt, account: accountReply(ctx, account) }];
}
