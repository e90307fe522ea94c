import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { splitCatalogue } from './recipeCatalogue';
import { recipeById, recipeGlyph, recipes } from '../shell/recipes';

const file = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../resources/recipes.json');
const original = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>[];

describe('the catalogue split', () => {
  it('keeps every recipe and field but the glyph paths, which it keys by id', () => {
    const { list, glyphs } = splitCatalogue(readFileSync(file, 'utf8'));
    expect(list).toHaveLength(original.length);
    expect(JSON.stringify(list)).not.toContain('"icon"');
    original.forEach((recipe, at) => {
      const { icon, ...rest } = recipe;
      expect(list[at]).toEqual(icon ? { ...rest, glyph: true } : rest);
      expect(glyphs[recipe.id as string] ?? null).toBe(icon ?? null);
    });
  });

  it('gives each recipe its own glyph or its parent’s once the chunk is in', () => {
    const withOwn = original.filter((r) => r.icon);
    const withParent = original.filter((r) => !r.icon && r.parent);
    expect(withOwn.length).toBeGreaterThan(100);
    for (const r of withOwn) expect(recipeGlyph(recipeById(r.id as string))?.path).toBe(r.icon);
    for (const r of withParent) {
      const parent = original.find((p) => p.id === r.parent);
      expect(recipeGlyph(recipeById(r.id as string))?.path ?? null).toBe(parent?.icon ?? null);
    }
    expect(recipes.some((r) => 'icon' in r)).toBe(false);
  });
});
