// The sandbox service on its fixed port (the sandbox build points there),
// with helpers for its record and scenario controls.
import { fileURLToPath } from 'node:url';
import { start, stop, waitForLine } from './processes.mjs';

const server = fileURLToPath(new URL('../../../tools/sandbox-service/server.js', import.meta.url));
export const SANDBOX_ORIGIN = 'http://127.0.0.1:8787';

export async function startSandbox({ scenarios = ['fast'], updatesDir } = {}) {
  const args = [server, '--port', '8787', '--step-delay-ms', '30', '--chunk-delay-ms', '15'];
  for (const scenario of scenarios) args.push('--scenario', scenario);
  if (updatesDir) args.push('--updates-dir', updatesDir);
  const child = start(process.execPath, args);
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  try {
    await waitForLine(child, (line) => line.includes('"ready":true'));
  } catch (error) {
    throw new Error(`the sandbox service did not start: ${errors || error.message}`, { cause: error });
  }
  return { stop: () => stop(child) };
}

async function control(path, { method = 'GET', body } = {}) {
  const response = await fetch(`${SANDBOX_ORIGIN}/__sandbox/${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`sandbox ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const query = (filter) => new URLSearchParams(filter).toString();

export const record = (filter = {}) => control(`record?${query(filter)}`);
export const clearRecord = () => control('record/clear', { method: 'POST' });
export const setScenario = (body) => control('scenario', { method: 'POST', body });
export const push = (frame) => control('push', { method: 'POST', body: frame });

// Waits for a record entry matching the filter (already there or to come).
export const waitFor = (filter, timeoutMs = 30000) =>
  control(`wait?${query({ ...filter, timeoutMs })}`);
export const sandboxState = () => control('state');

// Waits for a record entry, failing with what was awaited rather than the
// control's bare timeout.
export async function expectEntry(filter, what, timeoutMs = 30000) {
  try {
    return await waitFor(filter, timeoutMs);
  } catch (error) {
    throw new Error(`no ${what} within ${timeoutMs / 1000} s`, { cause: error });
  }
}

// One of the worker's fault controls (`worker/stall?connection=…`,
// `worker/refuse`, `disconnect?how=reset…`).
export const workerControl = (path, body = {}) => control(path, { method: 'POST', body });
export const resetSandbox = () => control('reset', { method: 'POST' });

// The sandbox's Google consent pages the program has opened in the browser.
export const consentPages = (app) =>
  app.browserCalls().filter((url) => url.startsWith(`${SANDBOX_ORIGIN}/o/oauth2/v2/auth?`));

// The program's requests for a worker token since a mark: a session restored
// or started shows as one.
export const workerTokenRequestsSince = (since) => record({ since, kind: 'http', path: '/api/auth/worker-token' });

// The sequence number of the latest record entry: a test takes one before
// an action and reads what came after it with `since`.
export async function mark() {
  const entries = await record();
  return entries.length === 0 ? 0 : entries[entries.length - 1].seq;
}

// An HTTP entry is recorded when its request arrives; its status follows
// once the answer has gone out.
export async function waitForAnswer(filter, timeoutMs = 30000) {
  const entry = await waitFor({ ...filter, kind: 'http' }, timeoutMs);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [answered] = (await record({ ...filter, kind: 'http' })).filter((each) => each.seq === entry.seq);
    if (answered.status !== null || answered.dropped) return answered;
    if (Date.now() > deadline) throw new Error(`no answer to ${entry.method} ${entry.path}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
