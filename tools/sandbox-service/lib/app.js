// Puts the sandbox together: one HTTP server on the loopback interface that
// answers the web API, Google's consent endpoint, the service's web pages,
// the update server and the test controls, and upgrades /ws/v2 to the worker.
// Every request outside the controls is recorded with the status it got.

import http from 'node:http';
import { Record } from './record.js';
import { ScenarioState } from './scenarios.js';
import { Store } from './store.js';
import { Worker } from './worker.js';
import { API_ROUTES } from './service-api.js';
import { PAGE_ROUTES } from './web-pages.js';
import { AUTH_PATH, DECIDE_PATH, showConsent, decide } from './google-consent.js';
import { UPDATES_PREFIX, serveUpdates } from './update-server.js';
import { CONTROL_PREFIX, control } from './control.js';
import { errorPage, page } from './html.js';
import { parseJson, queryObject, readBody, sendHtml, sendJson, sleep } from './http-helpers.js';

export const HOST = '127.0.0.1';

export function createSandbox({ scenarios = [], timing = {}, updatesDir = null } = {}) {
  const server = http.createServer();
  const ctx = {
    store: new Store(),
    record: new Record(),
    scenarios: new ScenarioState({ names: scenarios, timing, updatesDir }),
    origin: () => `http://${HOST}:${server.address().port}`,
  };
  ctx.worker = new Worker(ctx);

  server.on('request', (req, res) => {
    handle(ctx, req, res).catch((error) => {
      if (!res.headersSent) sendJson(res, 500, { error: error.message });
      else res.destroy();
    });
  });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://sandbox');
    const entry = recordRequest(ctx, req, url, '');
    entry.status = ctx.worker.handleUpgrade(req, socket, head, url);
    ctx.record.touched(entry);
  });

  return {
    ctx,
    server,
    listen(port) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, HOST, () => resolve(server.address().port));
      });
    },
    close() {
      ctx.worker.closeAll();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

function recordRequest(ctx, req, url, bodyText) {
  return ctx.record.add({
    kind: 'http',
    method: req.method,
    path: url.pathname,
    query: queryObject(url.searchParams),
    headers: req.headers,
    body: bodyText,
    json: parseJson(bodyText) ?? null,
    status: null,
  });
}

async function handle(ctx, req, res) {
  const url = new URL(req.url, 'http://sandbox');
  const query = queryObject(url.searchParams);
  if (url.pathname.startsWith(CONTROL_PREFIX)) return control(ctx, req, res, url, query);

  const bodyText = await readBody(req);
  const entry = recordRequest(ctx, req, url, bodyText);
  res.on('close', () => {
    entry.status = res.writableFinished ? res.statusCode : null;
    if (!res.writableFinished) entry.dropped = true;
    ctx.record.touched(entry);
  });
  // A page run in an ordinary browser with a stand-in bridge may call the API
  // from another origin.
  res.setHeader('Access-Control-Allow-Origin', '*');
  if (req.method === 'OPTIONS') {
    res.writeHead(204, {
      'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    });
    return res.end();
  }

  const key = `${req.method} ${url.pathname}`;
  if (url.pathname.startsWith('/api/')) {
    if (ctx.scenarios.has('service_unreachable')) return req.socket.destroy();
    if (ctx.scenarios.has('service_down')) {
      return sendHtml(res, 503, errorPage('503 Service Unavailable', 'The service is down for maintenance.'));
    }
    if (ctx.scenarios.has('slow_replies')) await sleep(ctx.scenarios.timing.slowMs);
  }
  const route = API_ROUTES[key] ?? PAGE_ROUTES[key];
  if (route) return route(ctx, req, res, bodyText, query);
  if (url.pathname.startsWith(UPDATES_PREFIX)) return serveUpdates(ctx, req, res, url.pathname);
  if (key === `GET ${AUTH_PATH}`) return showConsent(ctx, res, query);
  if (key === `GET ${DECIDE_PATH}`) return decide(ctx, res, query);
  if (key === 'GET /') return sendHtml(res, 200, page('No.mari sandbox service', '<h1>No.mari sandbox service</h1>'));
  if (url.pathname.startsWith('/api/')) return sendJson(res, 404, { error: 'not found' });
  sendHtml(res, 404, errorPage('404 Not Found', `Nothing here: ${url.pathname}`));
}
