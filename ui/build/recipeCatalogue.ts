// The recipe catalogue in two modules for the chrome: the list without its glyph paths, which the first screen
// reads at once (a recipe that has a path of its own carries `glyph: true`), and the paths by recipe id, about
// a third of the main bundle when they were in it, as a chunk of their own fetched beside the first answers.
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

export const RECIPE_LIST = 'virtual:recipe-list';
export const RECIPE_GLYPHS = 'virtual:recipe-glyphs';

type Entry = Record<string, unknown> & { id: string; icon?: string };

export function splitCatalogue(text: string): { list: Record<string, unknown>[]; glyphs: Record<string, string> } {
  const entries = JSON.parse(text) as Entry[];
  const glyphs: Record<string, string> = {};
  const list = entries.map(({ icon, ...rest }) => {
    if (!icon) return rest;
    glyphs[rest.id] = icon;
    return { ...rest, glyph: true };
  });
  return { list, glyphs };
}

// A module whose value is `value`, parsed from a string: faster to start than the same object as a literal.
function jsonModule(value: unknown): string {
  return `export default JSON.parse(${JSON.stringify(JSON.stringify(value))});\n`;
}

export function recipeCatalogue(file: string): Plugin {
  return {
    name: 'ombrix-recipe-catalogue',
    resolveId(id) {
      return id === RECIPE_LIST || id === RECIPE_GLYPHS ? '\0' + id : undefined;
    },
    load(id) {
      if (id !== '\0' + RECIPE_LIST && id !== '\0' + RECIPE_GLYPHS) return undefined;
      this.addWatchFile(file);
      const { list, glyphs } = splitCatalogue(readFileSync(file, 'utf8'));
      return jsonModule(id === '\0' + RECIPE_LIST ? list : glyphs);
    },
  };
}
