// Lint rules for every JavaScript file of the repository: the recommended
// rules, no import cycles, and the direction of the page's imports, so that
// its layers keep pointing one way (views → actions → connection, state,
// platform). docs/page.md draws the layers.
import js from '@eslint/js';
import globals from 'globals';
import { importX } from 'eslint-plugin-import-x';
import { pageImportZones } from './ui/page-layers.js';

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
    files: ['ui/src/**/*.js'],
    rules: { 'import-x/no-restricted-paths': ['error', pageImportZones()] },
  },
  {
    // Build-time settings Vite puts in place of these names.
    files: ['ui/src/platform/build-settings.js'],
    languageOptions: { globals: { __NOMARI_SERVICE_ORIGIN__: 'readonly', __NOMARI_WORKER_ORIGIN__: 'readonly' } },
  },
];
