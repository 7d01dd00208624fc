// The loopback server both programs call once their page script runs: the
// product's boot script asks for the update manifest through the bridge, and
// the bare page fetches the same URL. The moment that request arrives is the
// "page script running" signal; it is answered 204 (no update).
import { createServer } from 'node:http';
import { once } from 'node:events';
import { performance } from 'node:perf_hooks';

export const manifestPath = '/desktop/latest.json';

export async function startSignalServer(port) {
  let waiting = null;
  const server = createServer((request, response) => {
    const arrived = performance.now();
    const path = request.url.split('?')[0];
    if (request.method === 'GET' && path === manifestPath) {
      response.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
      response.end();
      if (waiting) {
        waiting.resolve(arrived);
        waiting = null;
      }
      return;
    }
    response.writeHead(404);
    response.end();
  });
  server.listen(port, '127.0.0.1');
  await once(server, 'listening');
  return {
    // Resolves with the arrival time of the next manifest request.
    nextSignal(timeoutMs) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiting = null;
          reject(new Error(`no ${manifestPath} request within ${timeoutMs} ms`));
        }, timeoutMs);
        waiting = {
          resolve: (time) => {
            clearTimeout(timer);
            resolve(time);
          },
        };
      });
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
