// @vitest-environment node
// The direction of the page's imports is held by the repository's ESLint
// configuration; these cases lint a module placed in each layer.
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';
import { PAGE_LAYERS } from '../../page-layers.js';

const REPOSITORY = fileURLToPath(new URL('../../../', import.meta.url));
const SOURCES = fileURLToPath(new URL('../../src/', import.meta.url));

async function restrictedImports(filePath, specifier) {
  const eslint = new ESLint({ cwd: REPOSITORY });
  const [result] = await eslint.lintText(`import * as imported from '${specifier}';\nvoid imported;\n`, { filePath });
  expect(result.messages.filter((message) => message.ruleId !== 'import-x/no-restricted-paths')).toEqual([]);
  return result.messages.length;
}

describe('the page layers', () => {
  it.each([
    ['ui/src/views/probe.js', '../platform/web-storage.js', 1],
    ['ui/src/views/probe.js', '../platform/bridge.js', 1],
    ['ui/src/views/probe.js', '../connection/worker-connection.js', 1],
    ['ui/src/views/probe.js', '../actions/settings-actions.js', 1],
    ['ui/src/views/probe.js', '../state/page-state.js', 0],
    ['ui/src/views/probe.js', '../markdown/render.js', 0],
    ['ui/src/views/chat/probe.js', '../settings-page.js', 1],
    ['ui/src/views/chat/probe.js', './message-list.js', 0],
    ['ui/src/views/chat/probe.js', '../shared/icons.js', 0],
    ['ui/src/views/shared/probe.js', '../chat/chat-view.js', 1],
    ['ui/src/connection/probe.js', '../platform/web-storage.js', 1],
    ['ui/src/connection/probe.js', '../text/i18n.js', 1],
    ['ui/src/connection/probe.js', '../platform/build-settings.js', 0],
    ['ui/src/actions/probe.js', '../views/document-view.js', 1],
    ['ui/src/actions/probe.js', '../connection/worker-protocol.js', 0],
    ['ui/src/state/probe.js', '../platform/web-storage.js', 1],
    ['ui/src/text/probe.js', '../main.js', 1],
  ])('%s importing %s: %i error(s)', async (filePath, specifier, errors) => {
    expect(await restrictedImports(filePath, specifier)).toBe(errors);
  }, 30_000);

  it('has only the composition root at the top of the sources, and a rule for every folder', () => {
    const entries = readdirSync(SOURCES, { withFileTypes: true });
    expect(entries.filter((entry) => entry.isFile()).map((entry) => entry.name).sort()).toEqual(['main.js', 'start.js']);
    expect(entries.filter((entry) => entry.isDirectory()).map((entry) => entry.name).sort())
      .toEqual(Object.keys(PAGE_LAYERS).sort());
  });
});
