// Builds the chrome with the settings panel replaced by the frame around the Privacy and security section.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, '../../..');
const settingsFile = path.join(uiDir, 'views/Settings.svelte');
// Kept as text: it only compiles from where it is placed.
const harnessFile = path.join(here, 'PrivacyHarness.svelte.txt');
// The harness stands where a panel module stands, so the build splits it off like one.
const standIn = path.join(uiDir, 'views/PrivacyHarness.svelte');

function harness() {
  return {
    name: 'privacy-harness',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!importer || !source.endsWith('Settings.svelte')) return null;
      const found = await this.resolve(source, importer, { ...options, skipSelf: true });
      return found && found.id === settingsFile ? standIn : null;
    },
    load(id) {
      return id === standIn ? readFileSync(harnessFile, 'utf8') : null;
    },
  };
}

export async function buildHarness(outDir) {
  await build({
    configFile: path.join(uiDir, 'vite.config.ts'),
    root: uiDir,
    logLevel: 'warn',
    plugins: [harness()],
    build: { outDir, emptyOutDir: true },
  });
  if (!existsSync(path.join(outDir, 'index.html'))) throw new Error(`the privacy harness wasn't built into ${outDir}`);
}
