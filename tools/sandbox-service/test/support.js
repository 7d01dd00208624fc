// Starts the sandbox as a child process on a port of the system's choosing,
// as scripts and the end-to-end tests do, and offers the few calls the tests
// share.

import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { WebSocket } from 'ws';

const SERVER = fileURLToPath(new URL('../server.js', import.meta.url));

export const CLIENT_ID = '123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com';

export async function startSandbox(args = []) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let buffered = '';
    child.stdout.on('data', (data) => {
      buffered += data;
      const line = buffered.split('\n')[0];
      if (buffered.includes('\n')) resolve(JSON.parse(line).port);
    });
    child.once('exit', (code) => reject(new Error(`sandbox exited with ${code} before it was ready`)));
  });
  const base = `http://127.0.0.1:${port}`;
  return {
    port,
    base,
    stop: () => new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill('SIGTERM');
    }),
    control: async (path, body) => {
      const response = await fetch(`${base}/__sandbox/${path}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
      return response.json();
    },
  };
}

/** Puts the sandbox back to its start in the fast scenario and signs Minji in; resolves with her session token. */
export async function freshFastSession(sandbox) {
  await sandbox.control('reset', {});
  await sandbox.control('scenario', { scenario: 'fast' });
  const { jwt } = await sandbox.control('session', { email: 'minji@hollyfern.example' });
  return jwt;
}

export function newVerifier() {
  return randomBytes(48).toString('base64url').slice(0, 64);
}

export function challengeOf(verifier) {
  return createHash('sha256').update(verifier).digest('base64url');
}

export function authQuery({ port = 50123, challenge, ...overrides }) {
  const params = {
    client_id: CLIENT_ID,
    redirect_uri: `http://127.0.0.1:${port}`,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: challenge,
    code_challenge_method: 'S256',
    access_type: 'offline',
    prompt: 'select_account',
    ...overrides,
  };
  return new URLSearchParams(Object.entries(params).filter(([, v]) => v !== undefined)).toString();
}

export async function api(base, method, path, { jwt, body } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (jwt !== undefined) headers.Authorization = `Bearer ${jwt}`;
  const response = await fetch(`${base}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: response.status, json, text };
}

// A worker connection that keeps every frame it receives and lets a test wait
// for the first one after a mark that satisfies a condition.
export class WorkerClient {
  frames = [];
  #waiters = [];

  static async open(port, token) {
    const client = new WorkerClient();
    client.ws = new WebSocket(`ws://127.0.0.1:${port}/ws/v2?token=${encodeURIComponent(token)}`);
    client.ws.on('message', (data) => {
      const frame = JSON.parse(data.toString());
      client.frames.push(frame);
      for (const waiter of [...client.#waiters]) waiter();
    });
    await new Promise((resolve, reject) => {
      client.ws.once('open', resolve);
      client.ws.once('error', reject);
    });
    // The service greets every connection with desktop_status and org_settings; waiting for
    // them keeps a test's own marks and record clears from racing the greeting.
    await client.next((f) => f.type === 'org_settings');
    return client;
  }

  send(frame) {
    this.ws.send(JSON.stringify(frame));
  }

  next(condition, from = 0) {
    return new Promise((resolve) => {
      const check = () => {
        const found = this.frames.slice(from).find(condition);
        if (!found) return false;
        this.#waiters = this.#waiters.filter((w) => w !== check);
        resolve(found);
        return true;
      };
      if (!check()) this.#waiters.push(check);
    });
  }

  close() {
    this.ws.close();
  }
}

// The handshake's outcome for a token: the HTTP status of a refusal, or 101.
export function handshakeStatus(port, token) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/v2?token=${encodeURIComponent(token)}`);
    ws.once('open', () => {
      ws.close();
      resolve(101);
    });
    ws.once('unexpected-response', (_req, res) => {
      resolve(res.statusCode);
      ws.terminate();
    });
    ws.once('error', () => {});
  });
}
