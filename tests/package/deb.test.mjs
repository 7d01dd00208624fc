// The Debian package built by tools/release/build-deb.sh from the sandbox
// build: unpacked into a folder of its own, it holds the bundle the updater
// recognises, a nomari command leading into it, and desktop files that the
// desktop's own validators and lintian accept.
import { before, after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, copyFileSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const repository = fileURLToPath(new URL('../../', import.meta.url));
const builder = join(repository, 'tools/release/build-deb.sh');
const binary = process.env.NOMARI_BINARY ?? join(repository, 'build/sandbox/nomari');
const appId = 'com.hollyfern.nomaridesktop';
// The one version source, as the builder reads it.
const version = readFileSync(join(repository, 'config/settings.cmake'), 'utf8')
  .match(/^set\(NOMARI_VERSION "([^"]+)"/m)[1];

let work;
let appFolder;
let deb;
let root;

// The width and height a PNG file's header gives.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'nomari-deb-'));
  appFolder = join(work, 'No.mari');
  mkdirSync(appFolder);
  copyFileSync(binary, join(appFolder, 'nomari'));
  chmodSync(join(appFolder, 'nomari'), 0o755);
  const { stdout } = await run(builder, ['--app-dir', appFolder, '--out', join(work, 'out'), '--quick']);
  deb = stdout.trim();
  root = join(work, 'root');
  await run('dpkg', ['-x', deb, root]);
});

after(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

describe('the package', () => {
  test('is named after the version in config/settings.cmake and leaves the app folder as it was', () => {
    assert.match(deb, new RegExp(`/nomari_${version.replaceAll('.', '\\.')}_[a-z0-9]+\\.deb$`));
    assert.deepEqual(readdirSync(appFolder), ['nomari']);
  });

  test('installs the bundle under /opt as the release tool writes it, owned by root', async () => {
    const bundle = join(root, 'opt/No.mari');
    assert.deepEqual(readdirSync(bundle).sort(), ['.nomari-bundle', 'nomari']);
    assert.equal(readFileSync(join(bundle, '.nomari-bundle'), 'utf8'), `${appId}\n`);
    assert.equal(statSync(join(bundle, 'nomari')).mode & 0o777, 0o755);
    assert.equal(statSync(bundle).mode & 0o777, 0o755);

    const { stdout: listing } = await run('dpkg-deb', ['--contents', deb]);
    const owners = new Set(listing.trim().split('\n').map((line) => line.split(/\s+/)[1]));
    assert.deepEqual([...owners], ['root/root']);
  });

  test('puts nomari on PATH as a link into the bundle', () => {
    const command = join(root, 'usr/bin/nomari');
    assert.ok(lstatSync(command).isSymbolicLink());
    // Absolute: it leads from /usr into /opt, and the program finds its
    // bundle from the file the link names.
    const target = readlinkSync(command);
    assert.equal(target, '/opt/No.mari/nomari');
    assert.ok(statSync(join(root, target)).isFile());
  });

  test('runs from the unpacked bundle and reports the package version', async () => {
    const { stdout } = await run(join(root, 'opt/No.mari/nomari'), ['--version']);
    assert.equal(stdout, `No.mari ${version}\n`);
  });

  test('carries the desktop entry, the icons in every size and the metainfo with this release', () => {
    const entry = readFileSync(join(root, `usr/share/applications/${appId}.desktop`), 'utf8');
    assert.match(entry, /^Exec=nomari$/m);
    assert.match(entry, new RegExp(`^Icon=${appId}$`, 'm'));

    const icons = join(root, 'usr/share/icons/hicolor');
    for (const size of [32, 128, 256]) {
      assert.deepEqual(pngSize(join(icons, `${size}x${size}/apps/${appId}.png`)), [size, size]);
    }
    assert.match(readFileSync(join(icons, `scalable/apps/${appId}.svg`), 'utf8'), /^<svg /);

    const metainfo = readFileSync(join(root, `usr/share/metainfo/${appId}.metainfo.xml`), 'utf8');
    assert.match(metainfo, new RegExp(`<id>${appId}</id>`));
    assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${appId}\\.desktop</launchable>`));
    assert.match(metainfo, new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d{2}-\\d{2}"/>`));
  });

  test('declares the libraries the program links against', async () => {
    const { stdout } = await run('dpkg-deb', ['--field', deb, 'Package', 'Version', 'Depends', 'Installed-Size']);
    assert.match(stdout, /^Package: nomari$/m);
    assert.match(stdout, new RegExp(`^Version: ${version.replaceAll('.', '\\.')}$`, 'm'));
    for (const library of ['libc6', 'libgtk-4-1', 'libwebkitgtk-6.0-4', 'libcurl4', 'libsecret-1-0', 'xdg-utils']) {
      assert.match(stdout, new RegExp(`^Depends: .*\\b${library.replaceAll('.', '\\.')}\\b`, 'm'), library);
    }
    assert.match(stdout, /^Installed-Size: [1-9][0-9]*$/m);
  });
});

// A validator's findings, when it refuses, are the failure's message.
async function accepts(command, args) {
  try {
    await run(command, args);
  } catch (error) {
    assert.fail(`${command}: ${error.stdout}${error.stderr}`);
  }
}

describe('the validators accept', () => {
  test('the desktop entry (desktop-file-validate)', async () => {
    await accepts('desktop-file-validate', [join(root, `usr/share/applications/${appId}.desktop`)]);
  });

  test('the metainfo (appstreamcli validate)', async () => {
    await accepts('appstreamcli', ['validate', '--no-net', join(root, `usr/share/metainfo/${appId}.metainfo.xml`)]);
  });

  test('the package, with no error and no warning (lintian)', async () => {
    await accepts('lintian', ['--fail-on', 'error,warning', deb]);
  });
});

describe('the builder refuses', () => {
  const refusals = [
    { what: 'a missing --out', args: () => ['--app-dir', appFolder], status: 2, message: /--app-dir DIR --out DIR/ },
    { what: 'an option without its value', args: () => ['--app-dir'], status: 2, message: /--app-dir needs a value/ },
    { what: 'an unknown option', args: () => ['--arch', 'arm64'], status: 2, message: /unknown option --arch/ },
    { what: 'a folder without the program', args: () => ['--app-dir', work, '--out', join(work, 'refused')], status: 1, message: /holds no executable nomari/ },
    { what: 'a version that is not semantic', args: () => ['--app-dir', appFolder, '--out', join(work, 'refused'), '--version', '1.2'], status: 1, message: /not a semantic version/ },
    { what: 'a version the program does not report', args: () => ['--app-dir', appFolder, '--out', join(work, 'refused'), '--version', '9.9.9'], status: 1, message: new RegExp(`reports 'No\\.mari ${version.replaceAll('.', '\\.')}', not version 9\\.9\\.9`) },
    { what: 'a maintainer without an address', args: () => ['--app-dir', appFolder, '--out', join(work, 'refused'), '--maintainer', 'Hollyfern'], status: 1, message: /'Name <email>'/ },
  ];
  for (const { what, args, status, message } of refusals) {
    test(what, async () => {
      const refused = await run(builder, args()).then(() => null, (error) => error);
      assert.ok(refused, 'the builder refuses');
      assert.equal(refused.code, status);
      assert.match(refused.stderr, message);
    });
  }
});
