import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The chrome runs under a policy that refuses inline scripts and styles, so every style must reach the page
// as a stylesheet file: components emit their CSS (never injected <style> elements) and nothing is inlined
// into the entry page or as data: fonts.
export default defineConfig({
  plugins: [svelte({ emitCss: true, compilerOptions: { css: 'external', runes: true } })],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    include: ['shell/**/*.test.ts', 'views/**/*.test.ts'],
    environment: 'node',
  },
});
