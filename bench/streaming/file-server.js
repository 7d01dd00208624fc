// Serves the page sources and the benchmark page to the browser on the
// loopback interface only. A check with a page of its own names its folder
// when it starts the server. With `fonts`, /fonts/ serves the page's own
// font files, as the built program does: text is then shaped with the
// fonts users get, not the system's fallbacks.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_FONTS } from '../../ui/fonts/page-fonts.js';

const REPOSITORY = fileURLToPath(new URL('../../', import.meta.url));
// URL path prefix → folder of the repository.
const SERVED = [
  ['/ui/src/', 'ui/src/'],
  ['/ui/styles/', 'ui/styles/'],
  // The page builds the reply itself when it runs in WebKitGTK.
  ['/bench/streaming/', 'bench/streaming/'],
];
const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.ttf': 'font/ttf',
};

function fileFor(served, urlPath, fonts) {
  const font = /^\/fonts\/([^/]+)$/.exec(urlPath)?.[1];
  if (fonts && font !== undefined && Object.hasOwn(PAGE_FONTS, font)) return PAGE_FONTS[font](console);
  for (const [prefix, folder] of served) {
    if (!urlPath.startsWith(prefix)) continue;
    const root = join(REPOSITORY, folder);
    const file = normalize(join(root, decodeURIComponent(urlPath.slice(prefix.length))));
    return file.startsWith(root) || file + sep === root ? file : null;
  }
  return null;
}

/**
 * Starts the server on a free loopback port; resolves to { origin, close }.
 * `folders` adds [URL path prefix, repository folder] pairs to those served;
 * `fonts` serves the page's fonts under /fonts/.
 */
export function startFileServer({ folders = [], fonts = false } = {}) {
  const served = [...SERVED, ...folders];
  const server = createServer(async (request, response) => {
    const file = fileFor(served, new URL(request.url, 'http://127.0.0.1').pathname, fonts);
    try {
      if (file === null) throw new Error('not served');
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
