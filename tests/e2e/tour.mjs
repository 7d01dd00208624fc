#!/usr/bin/env node
// A short scripted tour of the real program for a machine without a display:
// under a private Xvfb it signs in through the sandbox service, sends a
// message, opens the account panel and the settings page, then has the
// desktop (a stand-in settings portal) turn dark and goes through the
// settings page, the chat, the account panel and the creation dialog again
// in the dark style, and leaves one screenshot per step in a folder it names.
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
import { stopAll } from './lib/processes.mjs';
import { mark, startSandbox, waitFor } from './lib/sandbox.mjs';
import { startSettingsPortal } from './lib/settings-portal.mjs';
import { showsSettingsPage } from './lib/pixels.mjs';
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
    await user.waitForSignInScreen('1-sign-in');
  });
  await step('signing in with Google through the stand-in browser', async () => {
    const since = await mark();
    await user.pressGoogleButton();
    await waitFor({ since, kind: 'ws', direction: 'in', type: 'convo_list' });
    await user.waitForChatView('2-chat');
  });
  await step('sending a message and reading the streamed reply', async () => {
    const since = await mark();
    await user.send('What should I look at first today?');
    await waitFor({ since, kind: 'ws', direction: 'out', type: 'chat_chunk', 'frame.done': 'true' });
    await user.waitForChatView('3-reply');
    await app.steadyScreenshot('3-reply');
  });
  await step('opening the account panel', async () => {
    await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
    await app.screenshot('4-account-panel');
  });
  await step('opening the settings page', async () => {
    await user.pickInAccountPanel('settings');
    await app.steadyScreenshot('5-settings');
  });
  await step('the desktop turns dark: the settings page follows', async () => {
    await portal.change('dark');
    user.scheme = 'dark';
    await user.waitUntilShown(showsSettingsPage, 'the settings page in the dark style');
    await app.steadyScreenshot('6-settings-dark');
  });
  await step('the chat with its reply in the dark style', async () => {
    await user.pressEscape();
    await app.steadyScreenshot('7-reply-dark');
  });
  await step('the account panel in the dark style', async () => {
    await user.openAccountPanel({ manager: true, launcher: true, otherWorkspaces: 1 });
    await app.screenshot('8-account-panel-dark');
  });
  await step('the workspace creation dialog in the dark style', async () => {
    await user.pickInAccountPanel('create');
    await app.type('Riverside Clinic');
    await app.steadyScreenshot('9-create-workspace-dark');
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
