// Builds the page for a given worker origin and serves the output from a
// loopback HTTP server, falling back to index.html as the program does.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
};

export async function buildPage(workerOrigin) {
  const outDir = mkdtempSync(join(tmpdir(), 'nomari-page-'));
  process.env.NOMARI_UI_OUT_DIR = outDir;
  process.env.NOMARI_WORKER_ORIGIN = workerOrigin;
  process.env.NOMARI_SERVICE_ORIGIN = 'http://127.0.0.1:9';
  try {
    await build({
      configFile: fileURLToPath(new URL('../vite.config.js', import.meta.url)),
      logLevel: 'error',
    });
  } finally {
    delete process.env.NOMARI_UI_OUT_DIR;
    delete process.env.NOMARI_WORKER_ORIGIN;
    delete process.env.NOMARI_SERVICE_ORIGIN;
  }
  return { outDir, remove: () => rmSync(outDir, { recursive: true, force: true }) };
}

export function servePage(outDir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    let file = join(outDir, path);
    let body;
    try {
      if (!file.startsWith(outDir)) throw new Error('outside');
      body = await readFile(file);
    } catch {
      file = join(outDir, 'index.html');
      body = await readFile(file);
    }
    response.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}
