// Runs the built page in Chromium against the sandbox service, with the
// native side played from Node: sign in, connect, list conversations, send a
// message and watch the streamed Markdown reply, restart into the stored
// session, and follow the stored or the browser's language.
//
//   node ui/browser-check/page-flow.js
//
// Needs a Chromium on PATH (chromium or chromium-browser). Prints one line
// per check and a closing "N passed, N failed"; exits non-zero on a failure.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { renderMessageText } from '../src/render.js';
import { RELAY_SCRIPT, createStandInNative } from './stand-in-native.js';

const UI_ROOT = fileURLToPath(new URL('..', import.meta.url));
const SANDBOX = fileURLToPath(new URL('../../tools/sandbox-service/server.js', import.meta.url));
const WAIT_MS = 20000;

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push([name, true]);
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push([name, false]);
    console.log(`FAIL ${name}\n     ${String(error?.message ?? error).split('\n').join('\n     ')}`);
  }
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH');
}

function startSandbox() {
  const child = spawn(process.execPath, [SANDBOX, '--port', '0', '--scenario', 'fast'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let buffered = '';
    child.stdout.on('data', (data) => {
      buffered += data;
      if (buffered.includes('\n')) resolve({ child, port: JSON.parse(buffered.split('\n')[0]).port });
    });
    child.once('exit', (code) => reject(new Error(`sandbox exited with ${code}`)));
  });
}

const CONTENT_TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.ttf': 'font/ttf',
};

function serveFolder(folder) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://page').pathname;
    const file = normalize(join(folder, path === '/' ? 'index.html' : path));
    try {
      if (!file.startsWith(folder)) throw new Error('outside');
      const body = readFileSync(file);
      response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const { child: sandbox, port } = await startSandbox();
  const serviceBase = `http://127.0.0.1:${port}`;
  const control = async (path, query = '') => (await fetch(`${serviceBase}/__sandbox/${path}?${query}`)).json();

  const outDir = mkdtempSync(join(tmpdir(), 'nomari-page-'));
  process.env.NOMARI_SERVICE_ORIGIN = serviceBase;
  process.env.NOMARI_WORKER_ORIGIN = `ws://127.0.0.1:${port}`;
  process.env.NOMARI_UI_OUT_DIR = outDir;
  await build({ configFile: join(UI_ROOT, 'vite.config.js'), logLevel: 'error' });
  const pageServer = await serveFolder(outDir);
  const pageUrl = `http://127.0.0.1:${pageServer.address().port}/`;

  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  const newContext = async (locale) => {
    const context = await browser.newContext({ locale });
    const native = createStandInNative(serviceBase);
    await context.exposeFunction('__nomariStandIn', native.answer);
    await context.addInitScript(RELAY_SCRIPT);
    return { context, native };
  };

  try {
    const { context, native } = await newContext('ja-JP');
    const page = await context.newPage();

    await check('a first start shows the sign-in screen in the browser language', async () => {
      await page.goto(pageUrl);
      await page.waitForSelector('.login #google', { timeout: WAIT_MS });
      expectEqual(await page.textContent('#google [data-i18n="loginGoogle"]'), 'Googleで続ける', 'Google button');
      expectEqual(await page.getAttribute('html', 'lang'), 'ja', 'document language');
      expectEqual(await page.evaluate(() => localStorage.getItem('nm_lang')), 'ja', 'stored language');
    });

    await check('signing in connects, registers and lists conversations', async () => {
      await page.click('#google');
      await page.waitForSelector('.shell .sb-row', { timeout: WAIT_MS });
      const frames = await control('record', 'kind=ws&direction=in');
      expectEqual(frames.slice(0, 2).map((entry) => entry.frame), [{ type: 'register', role: 'mobile' }, { type: 'convo_list' }], 'first frames');
      expectEqual(native.calls.filter((name) => !name.startsWith('updater.')),
        ['session_token_get', 'google_login', 'session_token_set', 'get_account', 'get_worker_token'], 'native calls');
    });

    await check('a streamed Markdown reply renders as it arrives', async () => {
      const since = (await control('record')).at(-1)?.seq ?? 0;
      await page.fill('#inp', 'Show me **everything**');
      await page.press('#inp', 'Enter');
      await control('wait', `since=${since}&kind=ws&direction=out&type=chat_chunk&frame.done=true&timeoutMs=${WAIT_MS}`);
      const chunks = await control('record', `since=${since}&kind=ws&direction=out&type=chat_chunk`);
      const full = chunks.map((entry) => entry.frame.delta ?? '').join('');
      const expected = renderMessageText(full);
      try {
        await page.waitForFunction(
          (html) => {
            // Compare as the browser serialises markup ("<hr/>" reads back as "<hr>").
            const reference = document.createElement('div');
            reference.innerHTML = html;
            return document.querySelector('#msgs .msg.bot:last-child')?.innerHTML === reference.innerHTML
              && document.getElementById('step').textContent === '';
          },
          expected,
          { timeout: WAIT_MS },
        );
      } catch (error) {
        const shown = await page.evaluate(() => [
          document.querySelector('#msgs .msg.bot:last-child')?.innerHTML,
          document.getElementById('step').textContent,
        ]);
        throw new Error(`${error.message}\nexpected ${JSON.stringify(expected)}\nshown ${JSON.stringify(shown)}`);
      }
      for (const tag of ['<table>', '<pre><code>', '<blockquote>', '<strong>', '<hr/>', '<ul>']) {
        if (!expected.includes(tag)) throw new Error(`the reply lacks ${tag}`);
      }
      expectEqual(await page.textContent('#msgs .msg.mine'), 'Show me **everything**', 'user bubble');
    });

    await check('a restart restores the stored session', async () => {
      const before = native.calls.length;
      await page.reload();
      await page.waitForSelector('.shell .sb-row', { timeout: WAIT_MS });
      expectEqual(native.calls.slice(before).filter((name) => !name.startsWith('updater.')),
        ['session_token_get', 'get_worker_token', 'get_account'], 'restore calls');
      expectEqual(await page.evaluate(() => localStorage.getItem('nm_jwt')), null, 'token in web storage');
      const titles = await page.$$eval('.sb-row', (rows) => rows.map((row) => row.textContent));
      if (!titles.some((title) => title.includes('Show me'))) throw new Error(`new conversation not listed: ${titles}`);
    });

    await check('the stored language wins over the browser', async () => {
      await page.evaluate(() => localStorage.setItem('nm_lang', 'en'));
      await page.reload();
      await page.waitForSelector('.shell', { timeout: WAIT_MS });
      expectEqual(await page.textContent('[data-i18n="newChat"]'), 'New chat', 'new chat button');
      expectEqual(await page.getAttribute('html', 'lang'), 'en', 'document language');
    });
    await context.close();

    await check('another browser language starts in that language, styled and in its own font at once', async () => {
      const other = await newContext('id-ID');
      // A style sheet that arrives late, as it may when the engine runs the
      // script first.
      await other.context.route('**/*.css', async (route) => {
        await new Promise((resolve) => setTimeout(resolve, 300));
        await route.continue();
      });
      // The style and the faces loaded when the sign-in screen enters the
      // document, before anything of it can be painted.
      await other.context.addInitScript(() => {
        new MutationObserver((_, observer) => {
          const login = document.querySelector('.login');
          if (!login) return;
          observer.disconnect();
          window.__firstScreen = {
            display: getComputedStyle(login).display,
            faces: [...document.fonts].filter((face) => face.status === 'loaded')
              .map((face) => face.family.replaceAll('"', '')),
          };
        }).observe(document, { childList: true, subtree: true });
      });
      const otherPage = await other.context.newPage();
      await otherPage.goto(pageUrl);
      await otherPage.waitForSelector('.login', { timeout: WAIT_MS });
      expectEqual(await otherPage.textContent('#google span'), 'Lanjutkan dengan Google', 'Google button');
      const firstScreen = await otherPage.evaluate(() => window.__firstScreen);
      expectEqual(firstScreen, { display: 'flex', faces: ['SUIT'] }, 'style and faces at the first screen');
      await other.context.close();
    });
  } finally {
    await browser.close();
    pageServer.close();
    sandbox.kill('SIGTERM');
    rmSync(outDir, { recursive: true, force: true });
  }

  const failed = results.filter(([, ok]) => !ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
