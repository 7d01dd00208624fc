// The real program under Xvfb, driven with xdotool and seen through
// screenshots. Each App has a home folder of its own, so web storage starts
// empty unless a test reuses the folder to show what survives a restart.
import { execFile } from 'node:child_process';
import { copyFileSync, chmodSync, mkdirSync, mkdtempSync, readFileSync, existsSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { parsePpm, writePng } from './images.mjs';
import { start, stop, until, sleep } from './processes.mjs';
import { once } from 'node:events';

const run = promisify(execFile);
const repository = fileURLToPath(new URL('../../../', import.meta.url));
export const binary = process.env.NOMARI_BINARY ?? join(repository, 'build/sandbox/nomari');
export const artifacts = process.env.NOMARI_E2E_ARTIFACTS ?? join(repository, 'artifacts/e2e');
const standInBrowser = fileURLToPath(new URL('./stand-in-browser.sh', import.meta.url));

const homes = new Set();

// An empty home folder with the private runtime folder the session needs.
// The caller removes it.
export function createHome(prefix = 'nomari-e2e-') {
  const home = mkdtempSync(join(tmpdir(), prefix));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  return home;
}

// Writes the home's GTK settings with the caret's blinking off, as a user
// may set their desktop.
export function turnCaretBlinkingOff(home) {
  mkdirSync(join(home, 'config', 'gtk-4.0'), { recursive: true });
  writeFileSync(join(home, 'config', 'gtk-4.0', 'settings.ini'), '[Settings]\ngtk-cursor-blink = false\n');
}

// A test's home, removed by removeHomes. Its GTK settings turn the caret's
// blinking off: GTK redraws the window at frame rate for 10 s after each
// focus while a caret blinks, about a tenth of a suite's CPU, and a steady
// caret makes screenshots alike. The idle bench keeps the desktop's default.
export function makeHome() {
  const home = createHome();
  homes.add(home);
  turnCaretBlinkingOff(home);
  return home;
}

// What a program needs to run isolated from the desktop it is started on:
// its own home and XDG folders, the test display and session bus, and the
// rendering choices screenshots rely on.
export function isolatedEnvironment(home, display, bus) {
  return {
    HOME: home,
    XDG_RUNTIME_DIR: join(home, 'run'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: bus,
    // Screenshots miss fading overlays with the DMA-BUF renderer.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    GSK_RENDERER: 'cairo',
    LANG: 'C.UTF-8',
    // For the sanitizer build, which the test command runs: GTK, GLib and
    // WebKit keep some allocations until exit on purpose, which
    // LeakSanitizer would report; every other check stays on.
    ASAN_OPTIONS: process.env.ASAN_OPTIONS ?? 'detect_leaks=0',
    UBSAN_OPTIONS: process.env.UBSAN_OPTIONS ?? 'print_stacktrace=1',
  };
}

// Each home holds a copy of the program; a suite removes them when its
// programs have ended. NOMARI_E2E_KEEP_HOMES=1 keeps them for a post-mortem.
export function removeHomes() {
  if (process.env.NOMARI_E2E_KEEP_HOMES === '1') return;
  for (const home of homes) rmSync(home, { recursive: true, force: true });
  homes.clear();
}

function installStandInOpener(home) {
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  copyFileSync(standInBrowser, join(bin, 'xdg-open'));
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return bin;
}

export const bundleFolder = (home) => join(home, 'apps', 'No.mari');

// Installs the program the way a release does: an app folder holding the
// executable and the bundle marker, which is what lets it update itself.
export function installBundle(home, program = binary) {
  const bundle = bundleFolder(home);
  mkdirSync(bundle, { recursive: true });
  copyFileSync(program, join(bundle, 'nomari'));
  chmodSync(join(bundle, 'nomari'), 0o755);
  writeFileSync(join(bundle, '.nomari-bundle'), 'com.hollyfern.nomaridesktop\n');
  return join(bundle, 'nomari');
}

export class App {
  // Passing the `home` of an earlier App starts the program again over what
  // that one left on disk: its web storage and its installed bundle.
  // `command` starts that file instead of the home's bundle, for a program
  // installed elsewhere.
  constructor({ display, bus, home = makeHome(), account = 'minji@hollyfern.example', decision = 'allow',
    screenshots = artifacts, program = binary, command = null }) {
    this.display = display;
    this.program = program;
    this.command = command;
    this.bus = bus;
    this.home = home;
    this.screenshots = screenshots;
    this.browserLog = join(home, 'browser.log');
    this.env = {
      // The stand-in browser is found first as the system's URL opener.
      PATH: `${installStandInOpener(home)}:${process.env.PATH}`,
      ...isolatedEnvironment(home, display, bus),
      NOMARI_E2E_BROWSER_LOG: this.browserLog,
      NOMARI_E2E_ACCOUNT: account,
      NOMARI_E2E_DECISION: decision,
    };
  }

  // `args` go to the program; with `hidden` (the --hidden start) nothing
  // waits for a window, which stays unmapped until the program is activated.
  async launch({ args = [], hidden = false } = {}) {
    const installed = join(bundleFolder(this.home), 'nomari');
    this.executable = this.command ?? (existsSync(installed) ? installed : installBundle(this.home, this.program));
    this.process = start(this.executable, args, { env: this.env });
    this.output = '';
    this.process.stdout.on('data', (chunk) => { this.output += chunk; });
    // A sanitizer's report ends the program; the test would only see its
    // window gone, so the report goes to the suite's own output from there on.
    let reporting = false;
    this.process.stderr.on('data', (chunk) => {
      this.output += chunk;
      reporting ||= /Sanitizer|runtime error:/.test(chunk);
      if (reporting) process.stderr.write(chunk);
    });
    if (hidden) return this;
    this.window = await until(() => {
      if (this.process.exitCode !== null) {
        throw new Error(`the program ended (${this.process.exitCode}) before its window showed:\n${this.output}`);
      }
      // Only a mapped window takes the focus that keys need.
      return this.findWindow({ onlyVisible: true });
    }, { timeoutMs: 30000, what: 'the window' });
    return this;
  }

  // After a restart the window belongs to a process this App did not start.
  // X may hand the new window the old one's id, so only call this once the
  // old process has ended.
  async adoptNewWindow() {
    this.window = await until(() => this.findWindow({ onlyVisible: true }), { timeoutMs: 30000, what: 'a new window' });
    return this.window;
  }

  // A second launch while the first runs: it hands over and ends at once.
  async relaunch() {
    const second = start(this.executable, [], { env: this.env });
    const [code] = await once(second, 'exit');
    return code;
  }

  async xdotool(...args) {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: this.display } });
    return stdout.trim();
  }

  async findWindow({ onlyVisible = false } = {}) {
    try {
      const args = ['search'];
      if (onlyVisible) args.push('--onlyvisible');
      const found = await this.xdotool(...args, '--name', '^No\\.mari$');
      return found.split('\n').filter(Boolean)[0] ?? null;
    } catch {
      return null;
    }
  }

  async isVisible() {
    return (await this.findWindow({ onlyVisible: true })) !== null;
  }

  async geometry() {
    const text = await this.xdotool('getwindowgeometry', '--shell', this.window);
    const values = Object.fromEntries(text.split('\n').map((line) => line.split('=')));
    return { width: Number(values.WIDTH), height: Number(values.HEIGHT) };
  }

  async title() {
    return this.xdotool('getwindowname', this.window);
  }

  async focus() {
    await this.xdotool('windowfocus', '--sync', this.window);
  }

  async key(...keys) {
    await this.focus();
    await this.xdotool('key', '--clearmodifiers', ...keys);
  }

  async type(text) {
    await this.focus();
    await this.xdotool('type', '--delay', '20', text);
  }

  // Clicks at a point of the window's content, in window coordinates.
  async click(x, y) {
    await this.xdotool('mousemove', '--window', this.window, String(x), String(y), 'click', '1');
  }

  // Captures the window and keeps it among the artifacts as `<name>.png`.
  // Returns a copy to read pixels from, which later captures leave alone.
  async screenshot(name) {
    return this.keep(name, await this.glance());
  }

  // Keeps `capture` (a file glance wrote) as the screenshot `<name>.png`;
  // returns the readable copy as screenshot does.
  keep(name, capture) {
    mkdirSync(this.screenshots, { recursive: true });
    const bytes = readFileSync(capture);
    writePng(join(this.screenshots, `${name}.png`), parsePpm(bytes, capture));
    const copy = join(this.home, `${name}.ppm`);
    writeFileSync(copy, bytes);
    return copy;
  }

  // A capture only to be read and then replaced by the next one: it is kept
  // in the program's home, not among the artifacts.
  async glance() {
    return this.capture(join(this.home, 'glance.ppm'));
  }

  // Writes the window's pixels to `file` as binary PPM (see images.mjs).
  async capture(file) {
    // import waits for ever on a window that goes away while it reads it.
    await run('import', ['-window', this.window, '-depth', '8', `ppm:${file}`],
      { env: { ...process.env, DISPLAY: this.display }, timeout: 15000 });
    return file;
  }

  // The page paints a little after the frames it shows have arrived: takes
  // captures until two in a row agree (a blinking caret may take a few
  // more), and keeps the last one taken in any case.
  async steadyScreenshot(name, { timeoutMs = 5000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let previous = readFileSync(await this.glance());
    while (Date.now() < deadline) {
      await sleep(250);
      const current = readFileSync(await this.glance());
      if (current.equals(previous)) break;
      previous = current;
    }
    return this.keep(name, join(this.home, 'glance.ppm'));
  }

  browserCalls() {
    return existsSync(this.browserLog) ? readFileSync(this.browserLog, 'utf8').split('\n').filter(Boolean) : [];
  }

  async waitForExit(timeoutMs = 15000) {
    if (this.process.exitCode !== null) return this.process.exitCode;
    const timer = setTimeout(() => this.process.kill('SIGKILL'), timeoutMs);
    const [code] = await once(this.process, 'exit');
    clearTimeout(timer);
    return code;
  }

  // Activates one of the application's actions (quit, about) over D-Bus.
  async activateAction(name) {
    await run('gdbus', ['call', '--session', '--dest', 'com.hollyfern.nomaridesktop',
      '--object-path', '/com/hollyfern/nomaridesktop', '--method', 'org.freedesktop.Application.ActivateAction',
      name, '[]', '{}'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.bus } });
  }

  // Activates one of the window's actions over D-Bus, as its menu item
  // does: `shortcut` with a shortcut's id, for instance.
  async activateWindowAction(name, stringParameter) {
    const parameters = stringParameter === undefined ? '[]' : `[<'${stringParameter}'>]`;
    await run('gdbus', ['call', '--session', '--dest', 'com.hollyfern.nomaridesktop',
      '--object-path', '/com/hollyfern/nomaridesktop/window/1', '--method', 'org.gtk.Actions.Activate',
      name, parameters, '{}'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.bus } });
  }

  async quit() {
    await this.key('ctrl+q');
    return this.waitForExit();
  }

  async kill() {
    if (this.process) await stop(this.process);
  }
}

