// Lint rules for every JavaScript file of the repository: the recommended
// rules, and no import cycles, so that the page's modules keep pointing one
// way (views → actions → store, bridge, worker connection).
import js from '@eslint/js';
import globals from 'globals';
import { importX } from 'eslint-plugin-import-x';

export default [
  { ignores: ['**/node_modules/', 'build/', 'ui/dist/', 'artifacts/'] },
  js.configs.recommended,
  {
    files: ['**/*.js', '**/*.mjs'],
    plugins: { 'import-x': importX },
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      'import-x/no-cycle': 'error',
      'import-x/no-unresolved': ['error', { ignore: ['\\?raw$'] }],
      'import-x/named': 'error',
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // Build-time settings Vite puts in place of these names.
    files: ['ui/src/platform/build-settings.js'],
    languageOptions: { globals: { __NOMARI_SERVICE_ORIGIN__: 'readonly', __NOMARI_WORKER_ORIGIN__: 'readonly' } },
  },
];
