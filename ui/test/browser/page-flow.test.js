// The built page in Chromium against the sandbox service, with the native
// side played from Node: sign in, connect, list conversations, send a
// message and watch the streamed Markdown reply, restart into the stored
// session, and follow the stored or the browser's language.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { renderMessageText } from '../../src/markdown/render.js';
import { commonCommands, launchChromium, playNativeSide, startPage } from './harness.js';

const SANDBOX = fileURLToPath(new URL('../../../tools/sandbox-service/server.js', import.meta.url));

// The sandbox's first account as the native side hands it to the page: its
// two workspaces already folded into the page's record shape.
const MINJI = {
  name: '김민지',
  email: 'minji@hollyfern.example',
  wsName: 'Hollyfern Lab',
  activeWorkspaceId: 'ws-hollyfern',
  workspaces: [
    { id: 'ws-hollyfern', name: 'Hollyfern Lab', role: 'owner', department: '연구개발', plan: 'pro', planStatus: 'active', agentStatus: 'online' },
    { id: 'ws-design', name: 'Design Studio', role: 'admin', department: null, plan: 'team', planStatus: 'trialing', agentStatus: 'offline' },
  ],
  settings: { autonomous: true, autoApprove: false },
};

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
    child.once('exit', (code) => reject(new Error(`the sandbox exited with ${code}`)));
  });
}

let sandbox;
let serviceBase;
let served;
let browser;

beforeAll(async () => {
  const started = await startSandbox();
  sandbox = started.child;
  serviceBase = `http://127.0.0.1:${started.port}`;
  served = await startPage({ serviceOrigin: serviceBase, workerOrigin: `ws://127.0.0.1:${started.port}` });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  sandbox?.kill('SIGTERM');
});

async function control(path, query = '') {
  const response = await fetch(`${serviceBase}/__sandbox/${path}?${query}`);
  const json = await response.json();
  if (!response.ok) throw new Error(`sandbox ${path}: ${JSON.stringify(json)}`);
  return json;
}

// The service's web API as the native side calls it; its error member is the
// command's failure text.
async function api(method, path, jwt, body) {
  const response = await fetch(`${serviceBase}${path}`, {
    method,
    headers: { authorization: `Bearer ${jwt}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (typeof json?.error === 'string') throw json.error;
  return json;
}

// A browser context whose native side signs in to the sandbox without the
// system browser: google_login takes a session for the first account directly.
async function newContext(locale) {
  const context = await browser.newContext({ locale });
  const native = await playNativeSide(context, {
    ...commonCommands(),
    async google_login() {
      const response = await fetch(`${serviceBase}/__sandbox/session`, { method: 'POST', body: '{}' });
      const { jwt } = await response.json();
      return { jwt, orgId: MINJI.activeWorkspaceId, name: MINJI.name, email: MINJI.email, wsName: MINJI.wsName };
    },
    get_account: () => MINJI,
    get_worker_token: async ({ jwt, orgId }) => (await api('POST', '/api/auth/worker-token', jwt, { orgId })).token,
    create_workspace: async ({ jwt, name }) => (await api('POST', '/api/workspaces', jwt, { name })).workspace.id,
  });
  return { context, native };
}

// The commands the page sent since the `since`-th call, update checks and
// the question for the desktop's style (asked at every start) left out.
const commandsSince = (native, since = 0) => native.commandNames().slice(since)
  .filter((name) => !name.startsWith('updater.') && name !== 'get_color_scheme');

describe('a user in a Japanese browser', () => {
  let context;
  let native;
  let page;

  beforeAll(async () => {
    ({ context, native } = await newContext('ja-JP'));
    page = await context.newPage();
  });

  afterAll(async () => {
    await context?.close();
  });

  it('sees the sign-in screen in the browser language at the first start', async () => {
    await page.goto(served.url);
    await page.waitForSelector('.login #google');
    expect(await page.textContent('#google [data-i18n="loginGoogle"]')).toBe('Googleで続ける');
    expect(await page.getAttribute('html', 'lang')).toBe('ja');
    expect(await page.evaluate(() => localStorage.getItem('nm_lang'))).toBe('ja');
  });

  it('signs in, and the page connects, registers and lists conversations', async () => {
    await page.click('#google');
    await page.waitForSelector('.shell .sb-row');
    const frames = await control('record', 'kind=ws&direction=in');
    expect(frames.slice(0, 2).map((entry) => entry.frame)).toEqual([{ type: 'register', role: 'mobile' }, { type: 'convo_list' }]);
    await expect.poll(() => commandsSince(native)).toEqual(['session_token_get', 'google_login', 'session_token_set', 'get_account', 'get_worker_token']);
  });

  it('sees a streamed Markdown reply rendered as the whole text renders', async () => {
    const since = (await control('record')).at(-1)?.seq ?? 0;
    await page.fill('#inp', 'Show me **everything**');
    await page.press('#inp', 'Enter');
    await control('wait', `since=${since}&kind=ws&direction=out&type=chat_chunk&frame.done=true&timeoutMs=30000`);
    const chunks = await control('record', `since=${since}&kind=ws&direction=out&type=chat_chunk`);
    const expected = renderMessageText(chunks.map((entry) => entry.frame.delta ?? '').join(''));
    for (const tag of ['<table>', '<pre><code>', '<blockquote>', '<strong>', '<hr/>', '<ul>']) {
      expect(expected, 'the sandbox reply covers every block kind').toContain(tag);
    }
    const reply = '#msgs .msg-item.bot:last-child .msg.bot';
    try {
      await page.waitForFunction(([html, selector]) => {
        // Compare as the browser serialises markup ("<hr/>" reads back as "<hr>").
        const reference = document.createElement('div');
        reference.innerHTML = html;
        // The bubble as the renderer made it: the view's wrapper around each
        // code block, with its Copy button, taken off again.
        const bubble = document.querySelector(selector)?.cloneNode(true);
        for (const block of bubble?.querySelectorAll('.code-block') ?? []) block.replaceWith(block.querySelector('pre'));
        return bubble?.innerHTML === reference.innerHTML && document.getElementById('step').textContent === '';
      }, [expected, reply]);
    } catch (error) {
      const shown = await page.evaluate((selector) => ({
        reply: document.querySelector(selector)?.innerHTML,
        step: document.getElementById('step')?.textContent,
      }), reply);
      throw new Error(`${error.message}\nexpected ${JSON.stringify(expected)}\nshown ${JSON.stringify(shown)}`, { cause: error });
    }
    expect(await page.$$eval(`${reply} pre`, (blocks) => blocks.map((pre) => pre.parentElement.querySelector(':scope > .code-copy') !== null)))
      .toEqual([true]);
    expect(await page.textContent('#msgs .msg.mine')).toBe('Show me **everything**');
  });

  it('comes back to the stored session after a restart', async () => {
    const before = native.calls.length;
    await page.reload();
    await page.waitForSelector('.shell .sb-row');
    await expect.poll(() => commandsSince(native, before)).toEqual(['session_token_get', 'get_worker_token', 'get_account']);
    expect(await page.evaluate(() => localStorage.getItem('nm_jwt'))).toBe(null);
    const titles = await page.$$eval('.sb-row', (rows) => rows.map((row) => row.textContent));
    expect(titles.some((title) => title.includes('Show me'))).toBe(true);
  });

  it('keeps the stored language over the browser one', async () => {
    await page.evaluate(() => localStorage.setItem('nm_lang', 'en'));
    await page.reload();
    await page.waitForSelector('.shell');
    expect(await page.textContent('[data-i18n="newChat"]')).toBe('New chat');
    expect(await page.getAttribute('html', 'lang')).toBe('en');
  });
});

it('starts in another browser language, styled and in its own font at once', async () => {
  const { context } = await newContext('id-ID');
  // A style sheet that arrives late, as it may when the engine runs the
  // script first.
  await context.route('**/*.css', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    await route.continue();
  });
  // The style and the faces loaded when the sign-in screen enters the
  // document, before anything of it can be painted.
  await context.addInitScript(() => {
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
  try {
    const page = await context.newPage();
    await page.goto(served.url);
    await page.waitForSelector('.login');
    expect(await page.textContent('#google span')).toBe('Lanjutkan dengan Google');
    expect(await page.evaluate(() => window.__firstScreen)).toEqual({ display: 'flex', faces: ['SUIT'] });
  } finally {
    await context.close();
  }
});
