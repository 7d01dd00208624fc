// Builds the page into one hashed script, one style sheet and the public
// files; the native build embeds that output. The build-time settings come
// from the environment CMake sets, with the sandbox values as defaults so
// that tests and the dev server work without CMake.
import { createLogger, defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { loggerForPageFonts, pageFonts } from './fonts/page-fonts.js';

const uiRoot = fileURLToPath(new URL('.', import.meta.url));

function setting(name, fallback) {
  return JSON.stringify(process.env[name] ?? fallback);
}

export default defineConfig({
  root: uiRoot,
  base: '/',
  publicDir: 'public',
  plugins: [pageFonts()],
  customLogger: loggerForPageFonts(createLogger),
  define: {
    __NOMARI_SERVICE_ORIGIN__: setting('NOMARI_SERVICE_ORIGIN', 'http://127.0.0.1:8787'),
    __NOMARI_WORKER_ORIGIN__: setting('NOMARI_WORKER_ORIGIN', 'ws://127.0.0.1:8787'),
  },
  build: {
    outDir: process.env.NOMARI_UI_OUT_DIR ?? fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // Keep fonts and images as files: the asset table serves them by path.
    assetsInlineLimit: 0,
    modulePreload: false,
    reportCompressedSize: false,
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['test/unit/**/*.test.js'],
    // A worker loads jsdom and the test runner once instead of once per
    // file, which cost more CPU than the tests themselves. The files then
    // share a document, so each ends what it started.
    pool: 'vmThreads',
    setupFiles: ['test/support/end-with-the-file.js'],
  },
});
