// Self-update of the real program: the update server offers a newer, signed
// build; the installed program downloads it, puts it in place of its own
// bundle and restarts into it. Installed as a bundle folder, and from the
// Debian package and started through its `nomari` link.
//
// The "newer build" is the same program under a wrapper: its bundle's
// `nomari` is a shell script that notes each start in a file and then runs
// the real executable placed beside it. A start of the new bundle is thereby
// visible from outside, with no second build of the program.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { binary, bundleFolder } from './lib/app.mjs';
import { until } from './lib/processes.mjs';
import { mark, record, setScenario, waitFor } from './lib/sandbox.mjs';
import { useStage } from './lib/stage.mjs';
import { endRestarted, makeWrappedRelease, packRelease, restartedEnded, restartedPid, starts } from './lib/update-release.mjs';

const run = promisify(execFile);
const repository = fileURLToPath(new URL('../../', import.meta.url));
const debBuilder = join(repository, 'tools/release/build-deb.sh');

let replacementPid = null;
const works = [];

after(async () => {
  // The restarted program is not a child of this process: end it by the
  // PID its wrapper noted.
  endRestarted(replacementPid);
  for (const work of works) rmSync(work, { recursive: true, force: true });
});
// After the hook above: the restarted program ends before its home goes.
const stage = useStage({ keyring: false });

// Where the program is installed, how it is started, and the bundle an
// update replaces.
const installs = [
  {
    what: 'as a bundle folder',
    screenshot: 'update-restarted',
    // App installs the bundle in its home at the first launch.
    install: async () => ({ options: {}, bundle: (app) => bundleFolder(app.home) }),
  },
  {
    what: 'from the Debian package, started through its nomari link',
    screenshot: 'update-restarted-package',
    install: async (work) => {
      const appFolder = join(work, 'package', 'No.mari');
      mkdirSync(appFolder, { recursive: true });
      copyFileSync(binary, join(appFolder, 'nomari'));
      chmodSync(join(appFolder, 'nomari'), 0o755);
      const { stdout } = await run(debBuilder, ['--app-dir', appFolder, '--out', join(work, 'package'), '--quick']);
      const root = join(work, 'root');
      await run('dpkg', ['-x', stdout.trim(), root]);
      // The package's /usr/bin/nomari leads to /opt/No.mari/nomari; this
      // one leads to the same file in the unpacked root.
      const link = join(work, 'bin', 'nomari');
      mkdirSync(join(work, 'bin'));
      symlinkSync(join(root, 'opt/No.mari/nomari'), link);
      return { options: { command: link }, bundle: () => join(root, 'opt/No.mari') };
    },
  },
];

describe('a newer signed build on the update server is installed in place and the program restarts into it', () => {
  for (const { what, screenshot, install } of installs) {
    test(`installed ${what}`, async () => {
      const work = mkdtempSync(join(tmpdir(), 'nomari-e2e-update-'));
      works.push(work);
      const startsLog = join(work, 'starts.log');
      const updates = join(work, 'updates');
      const installed = await install(work);
      await packRelease(makeWrappedRelease(join(work, 'release'), startsLog), '0.2.0', updates);
      await setScenario({ scenario: 'fast', updatesDir: updates });

      const since = await mark();
      const app = await stage.app(installed.options).launch();

      const download = await waitFor({ since, kind: 'http', path: '/desktop/nomari-0.2.0.tar.gz' });
      assert.equal(download.headers.accept, 'application/octet-stream');
      // The restarted program is still 0.1.14 inside: it must not be offered
      // 0.2.0 again.
      await setScenario({ add: 'no_update' });

      assert.equal(await app.waitForExit(60000), 0, 'the old program ends normally to restart');
      replacementPid = await restartedPid(startsLog);

      await app.adoptNewWindow();
      // The restarted page boots and checks for updates again.
      const checks = await until(async () => {
        const found = await record({ since, kind: 'http', path: '/desktop/latest.json' });
        return found.length >= 2 ? found : null;
      }, { what: 'the restarted program\'s update check' });
      assert.equal(checks.length, 2);
      await app.steadyScreenshot(screenshot);

      const bundle = installed.bundle(app);
      assert.deepEqual(readdirSync(bundle).sort(), ['.nomari-bundle', 'nomari', 'nomari-real']);
      assert.match(readFileSync(join(bundle, 'nomari'), 'utf8'), /^#!\/bin\/sh\n/);
      assert.equal(readFileSync(join(bundle, '.nomari-bundle'), 'utf8'), 'com.hollyfern.nomaridesktop\n');
      assert.equal(starts(startsLog).length, 1, 'one restart, no update loop');

      // The new program is a working one: it quits from its menu action.
      await app.activateAction('quit');
      await restartedEnded(replacementPid, 'the restarted program to quit');
      replacementPid = null;
    });
  }
});
