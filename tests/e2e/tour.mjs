#!/usr/bin/env node
// A short scripted tour of the real program for a machine without a display:
// under a private Xvfb it signs in through the sandbox service, sends a
// message, gets a reply with code blocks and finds in the conversation,
// opens the account panel and the settings page, then has the desktop (a
// stand-in settings portal) turn dark and goes through the settings page,
// the code blocks, find, the account panel and the creation dialog again in
// the dark style, and leaves one screenshot per step in a folder it names.
//
//   node tests/e2e/tour.mjs [--out DIR]      (default: artifacts/tour)
//
// It ends everything it started, also when a step fails. The sandbox
// service listens on a fixed port, so the tour waits for any end-to-end test
// run holding the shared lock to finish first.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, removeHomes } from './lib/app.mjs';
import { startDisplay, startSessionBus } from './lib/display.mjs';
import { stopAll, until } from './lib/processes.mjs';
import { mark, push, startSandbox, waitFor } from './lib/sandbox.mjs';
import { startSettingsPortal } from './lib/settings-portal.mjs';
import { findHighlightPixels, showsSettingsPage } from './lib/pixels.mjs';
import { User } from './lib/user.mjs';

const LOCK = '/tmp/nomari-e2e.lock';
const repository = fileURLToPath(new URL('../../', import.meta.url));

function outputFolder(args) {
  const at = args.indexOf('--out');
  if (at === -1) return resolve(repository, 'artifacts/tour');
  if (!args[at + 1]) throw new Error('--out needs a folder');
  return resolve(args[at + 1]);
}

// Runs this script again under the shared lock, unless it already holds it.
function rerunUnderLock() {
  return new Promise((done) => {
    const child = spawn('flock', [LOCK, process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
      stdio: 'inherit',
      env: { ...process.env, NOMARI_TOUR_LOCKED: '1' },
    });
    child.on('exit', (code, signal) => done(code ?? (signal ? 1 : 0)));
    child.on('error', (error) => {
      console.error(`tour: cannot take the end-to-end lock: ${error.message}`);
      done(1);
    });
  });
}

// The top right corner of the chat's main column: the find button.
const FIND_BUTTON = { x: 1014, y: 53 };

// A second reply, pushed as the worker streams one, whose code blocks end
// the conversation and so are in view.
const CODE_REPLY = [
  'Check the launcher from a terminal:',
  '',
  '```sh',
  'nomari-launcher --version',
  'nomari-launcher doctor --verbose',
  '```',
  '',
  'or from a script:',
  '',
  '```js',
  'const { version, online } = await launcher.status();',
  "console.log(`launcher ${version}`, online ? 'online' : 'offline');",
  '```',
].join('\n');

async function pushCodeReply(conversationId) {
  const since = await mark();
  const streamId = 'tour-code-blocks';
  for (let at = 0; at < CODE_REPLY.length; at += 40) {
    await push({ type: 'chat_chunk', conversationId, streamId, delta: CODE_REPLY.slice(at, at + 40), done: false });
  }
  await push({ type: 'chat_chunk', conversationId, streamId, done: true });
  await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
}

// Opens the find bar with its button, types `query` and waits until both
// the current match and others are painted.
async function findInConversation(app, user, query) {
  await app.click(FIND_BUTTON.x, FIND_BUTTON.y);
  await app.type(query);
  await until(async () => {
    const { current, other } = await findHighlightPixels(await app.glance(), { scheme: user.scheme });
    return current > 300 && other > 300 ? true : null;
  }, { timeoutMs: 10000, intervalMs: 200, what: `the matches of "${query}" painted` });
}

async function tour(out) {
  const steps = [];
  const step = async (what, action) => {
    process.stdout.write(`tour: ${what}\n`);
    try {
      await action();
    } catch (error) {
      throw new Error(`${what}: ${error.message}`, { cause: error });
    }
    steps.push(what);
  };

  let display;
  let bus;
  let app;
  let user;
  let portal;
  await step('starting Xvfb, a session bus with a light desktop on it, and the sandbox service', async () => {
    display = await startDisplay();
    bus = await startSessionBus();
    portal = await startSettingsPortal(bus.address, 'light');
    await startSandbox();
  });
  await step('starting the program', async () => {
    app = await new App({ display: display.name, bus: bus.address, screenshots: out }).launch();
    user = new User(app);
    await user.waitForSignInScreen('01-sign-in');
  });
  await step('signing in with Google through the stand-in browser', async () => {
    const since = await mark();
    await user.pressGoogleButton();
    await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_list' });
    await user.waitForChatView('02-chat');
  });
  let conversationId;
  await step('sending a message and reading the streamed reply', async () => {
    const since = await mark();
    await user.send('What should I look at first today?');
    const end = await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
    conversationId = end.frame.conversationId;
    await user.waitForChatView('03-reply');
    await app.steadyScreenshot('03-reply');
  });
  await step('a reply with code blocks and their Copy buttons', async () => {
    await pushCodeReply(conversationId);
    await app.steadyScreenshot('04-code-blocks');
  });
  await step('finding "launcher" in the conversation', async () => {
    await findInConversation(app, user, 'launcher');
    await app.screenshot('05-find');
    // Round to the last match, in the last code block: the view is left at
    // the end of the conversation, where the dark style's steps look.
    await app.key('shift+Return', 'Escape');
  });
  await step('opening the account panel', async () => {
    await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
    await app.screenshot('06-account-panel');
  });
  await step('opening the settings page', async () => {
    await user.pickInAccountPanel('settings');
    await app.steadyScreenshot('07-settings');
  });
  await step('the desktop turns dark: the settings page follows', async () => {
    await portal.change('dark');
    user.scheme = 'dark';
    await user.waitUntilShown(showsSettingsPage, 'the settings page in the dark style');
    await app.steadyScreenshot('08-settings-dark');
  });
  await step('the chat with its code blocks in the dark style', async () => {
    await user.pressEscape();
    await app.steadyScreenshot('09-code-blocks-dark');
  });
  await step('finding "launcher" in the dark style, at the last match', async () => {
    await findInConversation(app, user, 'launcher');
    await app.key('shift+Return');
    await app.steadyScreenshot('10-find-dark');
    await app.key('Escape');
  });
  await step('the account panel in the dark style', async () => {
    await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
    await app.screenshot('11-account-panel-dark');
  });
  await step('the workspace creation dialog in the dark style', async () => {
    await user.pickInAccountPanel('create');
    await app.type('Riverside Clinic');
    await app.steadyScreenshot('12-create-workspace-dark');
    await user.pressEscape();
  });
  await step('quitting the program', async () => {
    const code = await app.quit();
    if (code !== 0) throw new Error(`the program ended with status ${code}`);
  });
  return steps;
}

async function main() {
  const out = outputFolder(process.argv.slice(2));
  if (process.env.NOMARI_TOUR_LOCKED !== '1') return rerunUnderLock();
  mkdirSync(out, { recursive: true });
  const stopEverything = async () => {
    await stopAll();
    removeHomes();
  };
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.once(signal, () => stopEverything().finally(() => process.exit(1)));
  }
  try {
    await tour(out);
    console.log(`tour: screenshots in ${out}`);
    return 0;
  } catch (error) {
    console.error(`tour failed while ${error.message}`);
    console.error(`tour: screenshots so far in ${out}`);
    return 1;
  } finally {
    await stopEverything();
  }
}

process.exitCode = await main().catch((error) => {
  console.error(`tour: ${error.message}`);
  return 2;
});
