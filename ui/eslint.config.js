// The page's lint: typescript-eslint's recommended rules with type information, over the page,
// its tests and its scripts. A finding fails `npm run lint`, and so the build.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'test-artifacts/'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: path.dirname(fileURLToPath(import.meta.url)) },
    },
    rules: {
      // a failed call rejects with the backend's French text itself (bridge.ts), as a string
      '@typescript-eslint/only-throw-error': 'off',
      // the flows start work they do not wait for on purpose, and say so with `void`
      '@typescript-eslint/no-floating-promises': ['error', { ignoreVoid: true }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  {
    // plain JavaScript (the browser suite, the scripts) and the build's own configuration, which
    // runs in Node outside the page's project: no type information
    files: ['**/*.mjs', '**/*.js', 'vite.config.ts'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: {
      ...tseslint.configs.disableTypeChecked.languageOptions,
      globals: globals.node,
    },
  },
  {
    // the browser suite's functions given to page.evaluate run in the page
    files: ['e2e/**'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
