// The page in a real engine (Debian's Chromium through playwright-core):
// the built page against the native side played from Node, and against a
// stand-in worker or the sandbox service. One Chromium per test file, and
// one file at a time: the machine's cores are shared.
import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['**/*.test.js'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
