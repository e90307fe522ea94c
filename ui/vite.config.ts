import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { catalogueAssets } from './build/catalogueAssets';
import { RECIPE_GLYPHS, recipeCatalogue } from './build/recipeCatalogue';

const here = path.dirname(fileURLToPath(import.meta.url));

// The panels' shared pieces ship as chunks of their own, each fetched with the first panel that needs it.
const SHARED_CHUNKS: Record<string, string> = {
  'views/parts/View.svelte': 'View',
  'views/parts/SectionNav.svelte': 'View',
  'views/parts/sectionTrack.ts': 'View',
  'views/parts/frame.ts': 'View',
  'views/parts/Row.svelte': 'Row',
  'views/parts/Switch.svelte': 'Row',
  'views/parts/Segmented.svelte': 'Segmented',
  'views/parts/segmented.ts': 'Segmented',
};

type ModuleInfo = { isEntry: boolean; importers: readonly string[] } | null;

// A manual chunk takes in every dependency not placed elsewhere, so the main bundle's own modules (the shell,
// the Svelte runtime, lucide) are placed in the entry's chunk by name; the mock stays a chunk of its own,
// and so do the recipe glyphs. A module that the entry does not import, directly or through others it
// imports (the palette, the panels' texts and their settings index), goes with the lazily loaded code that
// needs it.
function sharedChunk(id: string, { getModuleInfo }: { getModuleInfo: (id: string) => ModuleInfo }): string | undefined {
  if (id === '\0' + RECIPE_GLYPHS) return 'glyphs';
  const file = path.relative(here, id.split('?')[0]).split(path.sep).join('/');
  if (SHARED_CHUNKS[file]) return SHARED_CHUNKS[file];
  if (file === 'shell/mock.ts') return undefined;
  if (file.startsWith('views/')) return undefined;
  return fromEntry(id, getModuleInfo, new Map()) ? 'index' : undefined;
}

function fromEntry(id: string, info: (id: string) => ModuleInfo, seen: Map<string, boolean>): boolean {
  const known = seen.get(id);
  if (known !== undefined) return known;
  // A cycle back to this module is no way in from the entry.
  seen.set(id, false);
  const module = info(id);
  const reached = !!module && (module.isEntry || module.importers.some((importer) => fromEntry(importer, info, seen)));
  seen.set(id, reached);
  return reached;
}

// The chrome runs under a policy that refuses inline scripts and styles, so every style must reach the page
// as a stylesheet file: components emit their CSS (never injected <style> elements) and nothing is inlined
// into the entry page or as data: fonts.
export default defineConfig({
  plugins: [
    svelte({ emitCss: true, compilerOptions: { css: 'external', runes: true } }),
    catalogueAssets(path.resolve(here, '../resources/logos')),
    recipeCatalogue(path.resolve(here, '../resources/recipes.json')),
  ],
  server: { fs: { allow: [path.resolve(here, '..')] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: { output: { manualChunks: sharedChunk } },
  },
  test: {
    include: ['shell/**/*.test.ts', 'views/**/*.test.ts', 'build/**/*.test.ts'],
    environment: 'node',
    setupFiles: ['build/glyphsLoaded.ts'],
    // make test runs these beside the checkers' builds: a case's limit is there to catch a hang, not to time it.
    testTimeout: 60_000,
  },
});
