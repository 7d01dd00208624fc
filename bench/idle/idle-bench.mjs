// Idle benchmark: what the product costs doing nothing with its window
// visible and the composer focused, against a bare WebKitGTK window whose
// page holds one focused text area (bare_webview with
// BARE_WEBVIEW_TEXTAREA=1), alternating, in the same run. Both show a
// blinking caret; anything the product does beyond that is its own.
//
//   node bench/idle/idle-bench.mjs [--runs N] [--window-ms M] [--settle-ms S] [--no-blink]
//
// With --no-blink both homes turn GTK's caret blinking off, as a user who
// wants a steady caret does.
//
// Prints CPU seconds and wake-ups (context switches of every thread of the
// program and each process it started) per minute, the medians, and the
// product ÷ bare ratios. Both programs must be built; port 8787 must be free
// (run it under the end-to-end lock, as bench/run-idle.sh does).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { App, createHome, isolatedEnvironment, turnCaretBlinkingOff } from '../../tests/e2e/lib/app.mjs';
import { startDisplay, startSessionBus } from '../../tests/e2e/lib/display.mjs';
import { sleep, start, stop, stopAll, until } from '../../tests/e2e/lib/processes.mjs';
import { startSandbox } from '../../tests/e2e/lib/sandbox.mjs';
import { User } from '../../tests/e2e/lib/user.mjs';
import { killLeftovers, processTree } from '../startup/process_memory.mjs';
import { activityPerMinute, readActivity } from './process_activity.mjs';

const run = promisify(execFile);
const repository = fileURLToPath(new URL('../../', import.meta.url));
const buildDir = process.env.NOMARI_BUILD_DIR ?? join(repository, 'build/sandbox');
const bareBinary = process.env.NOMARI_BARE_WEBVIEW ?? join(buildDir, 'bench/startup/bare_webview');

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    'window-ms': { type: 'string', default: '30000' },
    // The product's main thread still draws at frame rate for about 10 s
    // after the chat view first shows; idle is what comes after.
    'settle-ms': { type: 'string', default: '15000' },
    detail: { type: 'boolean', default: false },
    'no-blink': { type: 'boolean', default: false },
  },
});
const runs = Math.max(1, Number(options.runs));
const windowMs = Number(options['window-ms']);
const settleMs = Number(options['settle-ms']);
const screenshots = mkdtempSync(join(tmpdir(), 'nomari-idle-bench-'));

// Waits for things to quieten after the window showed, then reads the tree
// twice, `windowMs` apart.
async function measureTree(pid) {
  await sleep(settleMs);
  const before = readActivity(pid);
  const started = Date.now();
  await sleep(windowMs);
  return activityPerMinute(before, readActivity(pid), Date.now() - started);
}

// Both programs get a home made the same way: the desktop's defaults,
// caret blinking on, unless --no-blink turns it off in both. (The end-to-end
// harness's own homes always turn it off; a bare window with blinking off
// redraws its focused field at frame rate, docs/webkit-on-linux.md, so the
// two must never differ in it.)
function benchHome() {
  const home = createHome('nomari-idle-bench-');
  if (options['no-blink']) turnCaretBlinkingOff(home);
  return home;
}

async function measureProduct(display, bus) {
  const home = benchHome();
  const app = new App({ display: display.name, bus: bus.address, screenshots, home });
  let tree = [];
  try {
    await app.launch();
    const user = new User(app);
    await user.waitForSignInScreen('idle-sign-in');
    await user.pressGoogleButton();
    await user.waitForChatView('idle-chat');
    // The chat view gives the composer the focus; the window gets the keyboard.
    await app.focus();
    tree = processTree(app.process.pid);
    return await measureTree(app.process.pid);
  } finally {
    if (app.process) await stop(app.process);
    killLeftovers(tree);
    rmSync(home, { recursive: true, force: true });
  }
}

async function measureBare(display, bus) {
  const home = benchHome();
  const env = { PATH: process.env.PATH, ...isolatedEnvironment(home, display.name, bus.address), BARE_WEBVIEW_TEXTAREA: '1' };
  const program = start(bareBinary, [], { env });
  let tree = [];
  try {
    const xdotool = async (...args) => (await run('xdotool', args, { env: { ...process.env, DISPLAY: display.name } })).stdout.trim();
    const window = await until(async () => {
      try {
        return (await xdotool('search', '--onlyvisible', '--name', '^bare web view$')).split('\n')[0] || null;
      } catch {
        return null;
      }
    }, { timeoutMs: 30000, what: 'the bare window' });
    await xdotool('windowfocus', '--sync', window);
    tree = processTree(program.pid);
    return await measureTree(program.pid);
  } finally {
    await stop(program);
    killLeftovers(tree);
    rmSync(home, { recursive: true, force: true });
  }
}

async function once(measure) {
  const display = await startDisplay();
  const bus = await startSessionBus({ keyring: false });
  try {
    return await measure(display, bus);
  } finally {
    await bus.stop();
    await display.stop();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function describe(label, result) {
  let line = `${label.padEnd(8)} cpu ${result.cpuSeconds.toFixed(3)} s/min  wake-ups ${result.wakeups.toFixed(0)}/min`;
  if (options.detail) {
    for (const part of result.parts.filter((entry) => entry.wakeups > 0)) {
      line += `\n           ${part.name.padEnd(18)} ${part.cpuSeconds.toFixed(3)} s  ${part.wakeups.toFixed(0)}`;
      const busiest = part.threads.filter((thread) => thread.wakeups > 0).slice(0, 4);
      line += `  (${busiest.map((thread) => `${thread.name} ${thread.wakeups.toFixed(0)}`).join(', ')})`;
    }
  }
  return line;
}

const sandbox = await startSandbox();
const results = { product: [], bare: [] };
try {
  for (let index = 0; index < runs; index += 1) {
    // Alternate which goes first, so neither always follows the other.
    const order = index % 2 === 0 ? ['product', 'bare'] : ['bare', 'product'];
    for (const which of order) {
      const result = await once(which === 'product' ? measureProduct : measureBare);
      results[which].push(result);
      console.log(`run ${index + 1} ${describe(which, result)}`);
    }
  }
} finally {
  await sandbox.stop();
  await stopAll();
}

const summary = (which, key) => median(results[which].map((result) => result[key]));
for (const which of ['product', 'bare']) {
  console.log(`median ${which.padEnd(8)} cpu ${summary(which, 'cpuSeconds').toFixed(3)} s/min  wake-ups ${summary(which, 'wakeups').toFixed(0)}/min`);
}
console.log(`idle cpu ratio ${(summary('product', 'cpuSeconds') / summary('bare', 'cpuSeconds')).toFixed(2)}`);
console.log(`idle wake-up ratio ${(summary('product', 'wakeups') / summary('bare', 'wakeups')).toFixed(2)}`);
