// Runs pages in nomari_page_runner, the WebKitGTK window built with the
// tests, on a private Xvfb display with a home and runtime folder of its
// own. Used by the checks in this folder and by the streaming benchmark.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay } from '../e2e/lib/display.mjs';
import { start, stop } from '../e2e/lib/processes.mjs';
import { isolatedEnvironment } from '../e2e/lib/app.mjs';

const REPOSITORY = fileURLToPath(new URL('../../', import.meta.url));

/** The built runner: NOMARI_PAGE_RUNNER, or the sandbox build's. */
export const PAGE_RUNNER = process.env.NOMARI_PAGE_RUNNER
  ?? join(REPOSITORY, 'build/sandbox/tests/webkit/nomari_page_runner');

// The e2e programs' isolation, with no session bus at all, and renderer
// choices that can still be set from outside.
function runnerEnvironment(home, display) {
  const environment = {
    ...process.env,
    ...isolatedEnvironment(home, display, undefined),
    GSK_RENDERER: process.env.GSK_RENDERER ?? 'cairo',
    WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '1',
    GTK_A11Y: 'none',
  };
  delete environment.DBUS_SESSION_BUS_ADDRESS;
  delete environment.WAYLAND_DISPLAY;
  return environment;
}

function outputOf(child) {
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
  // Only the end of the web process's chatter is worth keeping.
  child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr = (stderr + chunk).slice(-8000); });
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code, signal) => resolve({ code, signal, stdout, stderr }));
  });
}

/**
 * Starts a display for page runs. `run(url, options)` resolves to the
 * page's report parsed as JSON; `options.snapshot` names a PNG to save,
 * `options.timeoutSeconds` bounds the run inside the runner.
 */
export async function startWebKitPages() {
  if (!existsSync(PAGE_RUNNER)) {
    throw new Error(`no page runner at ${PAGE_RUNNER}: build it with scripts/build.sh sandbox nomari_page_runner`);
  }
  const home = mkdtempSync(join(tmpdir(), 'nomari-webkit-'));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  let display = null;
  try {
    display = await startDisplay();
  } catch (error) {
    rmSync(home, { recursive: true, force: true });
    throw error;
  }
  const environment = runnerEnvironment(home, display.name);
  const running = new Set();

  async function run(url, { snapshot = null, timeoutSeconds = 120 } = {}) {
    const args = ['--timeout', String(timeoutSeconds), ...(snapshot ? ['--snapshot', snapshot] : []), url];
    const child = start(PAGE_RUNNER, args, { env: environment });
    running.add(child);
    const { code, signal, stdout, stderr } = await outputOf(child).finally(() => running.delete(child));
    if (code !== 0) throw new Error(`page runner ended (${code ?? signal}):\n${stderr}`);
    return JSON.parse(stdout);
  }

  async function close() {
    await Promise.all([...running].map((child) => stop(child)));
    await display.stop();
    rmSync(home, { recursive: true, force: true });
  }

  return { run, close };
}
