import { defineConfig } from 'vitest/config';
import base from '../../vite.config';

// The chrome's build set-up (the Svelte plugin for the stores the mock uses), with only the seams check.
export default defineConfig({
  ...base,
  root: new URL('../..', import.meta.url).pathname,
  test: {
    include: ['tests/seams/*.test.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
});
