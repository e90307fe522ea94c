// Puts the catalogue's pictures into the build: the recipe logos from resources/logos as /logos/<file>, and
// the brand icon set as /brands/<c>.json, one file per first character of the slug, each a list of
// [slug, title, hex, path] made from the pinned simple-icons package.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

export const BRAND_FILE_NAMES = [...'0123456789abcdefghijklmnopqrstuvwxyz'];

type SimpleIcon = { title: string; slug: string; hex: string; path: string };

export async function brandFiles(): Promise<Map<string, [string, string, string, string][]>> {
  const icons = (await import('simple-icons')) as unknown as Record<string, SimpleIcon | unknown>;
  const files = new Map<string, [string, string, string, string][]>(BRAND_FILE_NAMES.map((c) => [c, []]));
  const entries = Object.values(icons).filter(
    (v): v is SimpleIcon => typeof v === 'object' && v !== null && typeof (v as SimpleIcon).slug === 'string',
  );
  entries.sort((a, b) => (a.slug < b.slug ? -1 : a.slug > b.slug ? 1 : 0));
  for (const icon of entries) {
    const list = files.get(icon.slug[0]);
    if (!list) throw new Error(`brand slug ${icon.slug} does not begin with [0-9a-z]`);
    list.push([icon.slug, icon.title, icon.hex, icon.path]);
  }
  return files;
}

export function catalogueAssets(logosDir: string): Plugin {
  return {
    name: 'ombrix-catalogue-assets',
    apply: 'build',
    async generateBundle() {
      for (const file of readdirSync(logosDir).sort()) {
        if (!/\.(svg|png)$/.test(file)) continue;
        this.emitFile({ type: 'asset', fileName: `logos/${file}`, source: readFileSync(path.join(logosDir, file)) });
      }
      for (const [first, list] of await brandFiles()) {
        this.emitFile({ type: 'asset', fileName: `brands/${first}.json`, source: JSON.stringify(list) });
      }
    },
  };
}
