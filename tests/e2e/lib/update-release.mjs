// A newer signed release of the program for the update server, and the
// program it restarts into. The "newer build" is the same program under a
// wrapper: its bundle's `nomari` is a shell script that notes each start in
// a file and then runs the real executable placed beside it, so a start of
// the new bundle is visible from outside with no second build.
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { binary } from './app.mjs';
import { until } from './processes.mjs';

const run = promisify(execFile);
// Node's names for the machine against the ones in the program's update keys.
const UPDATE_ARCHITECTURES = { x64: 'x86_64', arm64: 'aarch64', ia32: 'i686', arm: 'armv7' };
const repository = fileURLToPath(new URL('../../../', import.meta.url));
const packer = join(repository, 'tools/release/pack-release.sh');
const sandboxKey = join(repository, 'tools/sandbox-keys/sandbox-update.key');
const sandboxPublicKey = join(repository, 'tools/sandbox-keys/sandbox-update.pub');

// A release folder whose `nomari` notes "started <pid>" in `startsLog` and
// then becomes the real program (exec keeps the PID).
export function makeWrappedRelease(folder, startsLog) {
  const app = join(folder, 'No.mari');
  mkdirSync(app, { recursive: true });
  copyFileSync(binary, join(app, 'nomari-real'));
  chmodSync(join(app, 'nomari-real'), 0o755);
  writeFileSync(join(app, 'nomari'), `#!/bin/sh
echo "started $$" >> '${startsLog}'
exec "$(dirname "$0")/nomari-real" "$@"
`);
  chmodSync(join(app, 'nomari'), 0o755);
  return app;
}

// Signs the folder as `version` into `updatesFolder` (manifest and archive),
// for this machine's bundle target.
export async function packRelease(appFolder, version, updatesFolder) {
  await run(packer, ['--app-dir', appFolder, '--version', version,
    '--url', `{{origin}}/desktop/nomari-${version}.tar.gz`,
    '--secret-key', sandboxKey, '--public-key', sandboxPublicKey,
    '--target', `linux-${UPDATE_ARCHITECTURES[process.arch] ?? process.arch}-app`, '--out', updatesFolder]);
}

/** The starts the wrapper noted, one line each: "started <pid>". */
export const starts = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

/** The PID of the restarted program, once the wrapper has noted its start. */
export async function restartedPid(startsLog) {
  const started = await until(() => starts(startsLog)[0], { timeoutMs: 20000, what: 'the new bundle to start' });
  return Number(started.split(' ')[1]);
}

const isRunning = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Ends a restarted program, which is not a child of this process, by its PID. */
export function endRestarted(pid) {
  if (pid !== null && isRunning(pid)) process.kill(pid, 'SIGTERM');
}

/** Waits until a restarted program has ended. */
export const restartedEnded = (pid, what) => until(() => !isRunning(pid), { timeoutMs: 15000, what });
