// What every real-Chromium page test needs: the page built for the origins
// the test points it at and served from loopback as the program serves it,
// Debian's Chromium started through playwright-core, and the native side
// played from Node behind the page's real bridge client.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { answerBridgeRequests } from '../support/native-stand-in.js';

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
};

// An origin nothing listens on, for pages that must never reach the service.
export const UNREACHABLE_ORIGIN = 'http://127.0.0.1:9';

async function buildPage({ serviceOrigin, workerOrigin, minify }) {
  const outDir = mkdtempSync(join(tmpdir(), 'nomari-page-'));
  const settings = {
    NOMARI_UI_OUT_DIR: outDir,
    NOMARI_SERVICE_ORIGIN: serviceOrigin,
    NOMARI_WORKER_ORIGIN: workerOrigin,
  };
  Object.assign(process.env, settings);
  try {
    await build({
      configFile: fileURLToPath(new URL('../../vite.config.js', import.meta.url)),
      logLevel: 'error',
      build: { minify },
    });
  } catch (error) {
    rmSync(outDir, { recursive: true, force: true });
    throw error;
  } finally {
    for (const name of Object.keys(settings)) delete process.env[name];
  }
  return outDir;
}

// Any path that is not a file of the build gets index.html, as the
// program's scheme handler answers.
function serveFolder(outDir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://page').pathname));
    let file = join(outDir, path);
    let body;
    try {
      if (!file.startsWith(outDir)) throw new Error('outside the build');
      body = await readFile(file);
    } catch {
      file = join(outDir, 'index.html');
      body = await readFile(file);
    }
    response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

/**
 * Builds the page for the given service and worker origins and serves it on
 * loopback (`minify: false` keeps the names, for a heap profile). `url` is
 * the page's address; `close` stops the server and removes the build.
 */
export async function startPage({ serviceOrigin = UNREACHABLE_ORIGIN, workerOrigin, minify = true }) {
  const outDir = await buildPage({ serviceOrigin, workerOrigin, minify });
  const server = await serveFolder(outDir);
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: async () => {
      await new Promise((done) => server.close(() => done()));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // Not in this folder.
      }
    }
  }
  throw new Error('no chromium or chromium-browser on PATH');
}

/** Starts the Chromium on PATH, headless, with nothing of its own on the network. */
export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * The commands every page test answers alike: the credential store, held in
 * Node so that the session token outlives a reload as it outlives a restart;
 * links the page opens go nowhere; the updater finds no update.
 */
export function commonCommands({ sessionToken = null } = {}) {
  let stored = sessionToken;
  return {
    session_token_get: () => stored,
    session_token_set: ({ token }) => {
      stored = token;
      return null;
    },
    session_token_delete: () => {
      stored = null;
      return null;
    },
    open_external: () => null,
    'updater.check': () => null,
  };
}

/**
 * Plays the native side for every page of `context`: each bridge request is
 * answered in Node by `commands[cmd](args)`, which returns (or resolves with)
 * the result, or throws (rejects with) the failure text the page receives.
 * Every call is kept in `calls`, across reloads.
 */
export async function playNativeSide(context, commands) {
  const calls = [];
  await context.exposeFunction('__nativeAnswer', async (cmd, args) => {
    calls.push({ cmd, args });
    try {
      const command = commands[cmd];
      if (!command) throw `unknown command: ${cmd}`;
      return { value: (await command(args ?? {})) ?? null };
    } catch (error) {
      return { error: String(error) };
    }
  });
  // A failure crosses from Node as data and is thrown again in the page, so
  // the page sees the failure text itself rather than a wrapped error.
  await context.addInitScript({
    content: `(${answerBridgeRequests})(document, async (cmd, args) => {
  const answer = await window.__nativeAnswer(cmd, args);
  if ('error' in answer) throw answer.error;
  return answer.value;
});`,
  });
  return {
    calls,
    commandNames: () => calls.map((call) => call.cmd),
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
  };
}
