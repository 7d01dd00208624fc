// The update server: the manifest at /desktop/latest.json and the archives
// beside it, served from a folder. The manifest may write "{{origin}}" where
// the archive addresses need this server's own origin, since the port is
// often only known once the sandbox is listening.

import { createReadStream } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { sendNoContent, sendText } from './http-helpers.js';

export const UPDATES_PREFIX = '/desktop/';
const MANIFEST_PATH = '/desktop/latest.json';

export async function serveUpdates(ctx, req, res, pathname) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return sendText(res, 405, 'method not allowed');
  if (ctx.scenarios.has('update_not_found')) return sendText(res, 404, 'not found');
  if (ctx.scenarios.has('update_server_error')) return sendText(res, 500, 'update server error');
  if (pathname === MANIFEST_PATH) return serveManifest(ctx, res);
  return serveArchive(ctx, res, pathname.slice(UPDATES_PREFIX.length));
}

async function serveManifest(ctx, res) {
  const dir = ctx.scenarios.updatesDir;
  // No folder, or the no_update scenario: the server says there is nothing new.
  if (!dir || ctx.scenarios.has('no_update')) return sendNoContent(res);
  let text;
  try {
    text = await readFile(path.join(dir, 'latest.json'), 'utf8');
  } catch {
    return sendText(res, 404, 'no manifest');
  }
  const body = text.replaceAll('{{origin}}', ctx.origin());
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

// How often a held archive request looks whether it may go on.
const HOLD_CHECK_MS = 50;

// A download that takes as long as a test wants: the user goes on using the
// program while it runs.
async function waitWhileHeld(ctx, res) {
  while (ctx.scenarios.has('update_held') && !res.destroyed) {
    await new Promise((resolve) => {
      setTimeout(resolve, HOLD_CHECK_MS);
    });
  }
}

async function serveArchive(ctx, res, name) {
  await waitWhileHeld(ctx, res);
  if (res.destroyed) return undefined;
  const dir = ctx.scenarios.updatesDir;
  const file = dir ? path.resolve(dir, decodeURIComponent(name)) : null;
  // Only files inside the folder, whatever the request path tries.
  if (!file || !file.startsWith(path.resolve(dir) + path.sep)) return sendText(res, 404, 'not found');
  let info;
  try {
    info = await stat(file);
  } catch {
    return sendText(res, 404, 'not found');
  }
  if (!info.isFile()) return sendText(res, 404, 'not found');
  const headers = { 'Content-Type': 'application/octet-stream' };
  // Without a length, Node sends the body chunked.
  if (!ctx.scenarios.has('update_no_content_length')) headers['Content-Length'] = info.size;
  res.writeHead(200, headers);
  createReadStream(file).pipe(res);
}
