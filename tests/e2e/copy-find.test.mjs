// Copying out of a reply and finding in the conversation, in the real
// program: a code block's Copy and a reply's Copy put their text on the X
// clipboard (read back with xclip while the program, its owner, runs), and
// the find bar paints its matches in the page, read from the pixels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { until } from './lib/processes.mjs';
import { mark, waitFor } from './lib/sandbox.mjs';
import { findHighlightPixels } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';
import { useStage } from './lib/stage.mjs';

const run = promisify(execFile);
const stage = useStage();

let app;
let user;

// The top right corner of the chat's main column: the find button.
const FIND_BUTTON = { x: 1014, y: 53 };
// The scripted agent's code block, as its reply shows it.
const CODE = '// Fenced code keeps <tags> and **stars** as they are.\n'
  + 'const total = items.reduce((sum, item) => sum + item.price, 0);';

async function clipboard() {
  try {
    const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard'], {
      env: { ...process.env, DISPLAY: app.display }, timeout: 5000,
    });
    return stdout;
  } catch {
    return null;
  }
}

async function waitForClipboard(expected, what) {
  return until(async () => ((await clipboard()) === expected ? true : null), { timeoutMs: 10000, what });
}

// WebKitGTK 2.50 may leave a one-pixel line of a highlight's colour at the
// edge of an inline code box once the highlight has gone, so "none" allows a
// few stray pixels.
const painted = (count) => count > 300;
const unpainted = (count) => count < 150;

async function waitForHighlights(check, what) {
  return until(async () => {
    const pixels = await findHighlightPixels(await app.glance());
    return check(pixels) ? pixels : null;
  }, { timeoutMs: 10000, intervalMs: 200, what });
}

test('signed in, a message gets the scripted reply with its code block', async () => {
  app = await stage.app().launch();
  user = new User(app);
  const since = await mark();
  await user.waitForSignInScreen('copy-find-01-sign-in');
  await user.pressGoogleButton();
  await waitFor({ since, kind: 'ws-event', event: 'open' });
  await user.waitForChatView('copy-find-02-chat');
  await user.send('Show me the launcher totals');
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
  await app.steadyScreenshot('copy-find-03-reply');
});

test("a code block's Copy puts exactly its text on the clipboard", async () => {
  // The composer has the keyboard; before it come the reply's Copy, and
  // before that its code block's.
  await app.key('shift+Tab', 'shift+Tab', 'Return');
  await waitForClipboard(CODE, 'the code block on the clipboard');
  await app.steadyScreenshot('copy-find-04-code-copied');
});

test("a reply's Copy puts the Markdown that came on the clipboard", async () => {
  await app.key('Tab', 'Return');
  const text = await until(async () => {
    const copied = await clipboard();
    return copied?.startsWith('## Answer\n\n> Show me the launcher totals\n') ? copied : null;
  }, { timeoutMs: 10000, what: 'the reply on the clipboard' });
  assert.ok(text.includes('```js\n' + CODE + '\n```'), 'the code block with its fences');
  assert.ok(text.endsWith('#### Summary\nEverything is in order.'));
});

test('the find bar paints the matches in the reply and takes them away again', async () => {
  // From the composer: the find button's click leaves the keyboard there
  // to come back to.
  await user.clickComposer();
  await app.click(FIND_BUTTON.x, FIND_BUTTON.y);
  await app.type('launcher');
  // The reply names the launcher twice: one match current, one not.
  const found = await waitForHighlights((pixels) => painted(pixels.current) && painted(pixels.other), 'both matches painted');
  await app.screenshot('copy-find-05-find');
  assert.ok(painted(found.current));

  await app.key('Return');
  await waitForHighlights((pixels) => painted(pixels.current) && painted(pixels.other), 'the next match current');

  await app.type('zzz');
  await waitForHighlights((pixels) => unpainted(pixels.current) && unpainted(pixels.other), 'no match painted');
  await app.key('ctrl+a', 'BackSpace');
  await app.type('launcher');
  await waitForHighlights((pixels) => painted(pixels.current), 'the matches again');

  await app.key('Escape');
  await waitForHighlights((pixels) => unpainted(pixels.current) && unpainted(pixels.other), 'the highlights gone');
  // The keyboard went back to the composer: what is typed lands there.
  const since = await mark();
  await user.send('after find');
  const sent = await waitFor({ since, kind: 'ws', direction: 'in', type: 'chat' });
  assert.equal(sent.frame.text, 'after find');
});

test('Ctrl+F from the composer opens the find bar on the reply', async () => {
  await user.clickComposer();
  await app.key('ctrl+f');
  await app.type('launcher');
  await waitForHighlights((pixels) => painted(pixels.current) && painted(pixels.other), 'both matches painted');
  await app.key('Escape');
  await waitForHighlights((pixels) => unpainted(pixels.current) && unpainted(pixels.other), 'the highlights gone');
});
