import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { distDir, requireBuild } from './setup.mjs';

const scripts = () => readdirSync(path.join(distDir, 'assets')).filter((f) => f.endsWith('.js'));
const imports = (file) =>
  [...readFileSync(path.join(distDir, 'assets', file), 'utf8').matchAll(/from"\.\/([\w-]+\.js)"|import\("\.\/([\w-]+\.js)"\)/g)].map(
    (m) => ({ file: m[1] ?? m[2], dynamic: !m[1] }),
  );

describe('what the build puts where', () => {
  it('the panels\' shared frame and rows are chunks of their own, never part of the entry', () => {
    requireBuild();
    const files = scripts();
    const entry = files.find((f) => /^index-[\w-]+\.js$/.test(f));
    const view = files.find((f) => /^View-[\w-]+\.js$/.test(f));
    const row = files.find((f) => /^Row-[\w-]+\.js$/.test(f));
    assert.ok(entry && view && row, files.join(' '));
    assert.deepEqual(imports(entry).filter((i) => !i.dynamic), [], 'the entry loads nothing else up front');
    const page = readFileSync(path.join(distDir, 'index.html'), 'utf8');
    assert.doesNotMatch(page, /View-|Row-/);
    const add = files.find((f) => /^AddService-[\w-]+\.js$/.test(f));
    assert.deepEqual(
      imports(add).map((i) => i.file).sort(),
      [entry, row, view].sort(),
    );
  });

  it('carries every recipe logo and the brand icons in 36 files by first character', () => {
    requireBuild();
    const recipes = JSON.parse(readFileSync(new URL('../../../resources/recipes.json', import.meta.url), 'utf8'));
    const logos = new Set(readdirSync(path.join(distDir, 'logos')));
    for (const recipe of recipes.filter((r) => r.logo)) assert.ok(logos.has(recipe.logo), recipe.logo);
    const brandFiles = readdirSync(path.join(distDir, 'brands')).sort();
    assert.deepEqual(brandFiles, [...'0123456789abcdefghijklmnopqrstuvwxyz'].map((c) => `${c}.json`).sort());
    for (const file of brandFiles) {
      const list = JSON.parse(readFileSync(path.join(distDir, 'brands', file), 'utf8'));
      for (const [slug, title, hex, svgPath] of list) {
        assert.equal(slug[0], file[0], slug);
        assert.match(slug, /^[0-9a-z_]+$/);
        assert.equal(typeof title, 'string');
        assert.match(hex, /^[0-9A-F]{6}$/i, slug);
        assert.match(svgPath, /^M/i, slug);
      }
    }
  });
});
