// What the Add service catalogue lists for a search text: recipes, and where the custom-website tile stands.
import { hostOf, normaliseAddress, recipesCovering, searchRecipes, type Recipe } from '../../shell/recipes';

export interface CatalogueView {
  hits: Recipe[];
  // The custom tile: first as "Custom website" (empty search), first as "Add {host}" (an address no recipe
  // covers), after the hits (a text that is not an address), or none (recipes cover the typed address).
  custom: { at: 'first' | 'after'; host: string | null } | null;
  // "Ombrix uses the page's icon…" under an address tile that stands alone.
  note: boolean;
  // No hit for a text that is not an address.
  empty: boolean;
}

export function catalogueView(query: string): CatalogueView {
  const q = query.trim();
  if (!q) return { hits: searchRecipes(''), custom: { at: 'first', host: null }, note: false, empty: false };
  const address = /[./:]/.test(q) ? normaliseAddress(q) : null;
  const found = searchRecipes(q);
  if (address) {
    const host = hostOf(address).toLowerCase();
    const lower = q.toLowerCase();
    const named = found.filter((r) => r.name.toLowerCase() === lower || r.id === lower);
    const covering = named.length > 0 ? named : recipesCovering(host);
    const first = new Set(covering.map((r) => r.id));
    const hits = [...covering, ...found.filter((r) => !first.has(r.id))];
    if (covering.length > 0) return { hits, custom: null, note: false, empty: false };
    return { hits, custom: { at: 'first', host }, note: hits.length === 0, empty: false };
  }
  if (found.length === 0) return { hits: [], custom: null, note: false, empty: true };
  return { hits: found, custom: { at: 'after', host: null }, note: false, empty: false };
}

export interface TileBox {
  left: number;
  top: number;
}

// The tile a key moves to in a grid of tiles laid out in rows (a row begins where the top differs by more than
// 4 px); null when the key is not a grid key or there is nowhere to go.
export function gridMove(boxes: readonly TileBox[], from: number, key: string): number | null {
  const last = boxes.length - 1;
  if (last < 0) return null;
  switch (key) {
    case 'ArrowLeft':
      return from > 0 ? from - 1 : null;
    case 'ArrowRight':
      return from < last ? from + 1 : null;
    case 'Home':
      return 0;
    case 'End':
      return last;
    case 'ArrowUp':
    case 'ArrowDown': {
      const rows: number[][] = [];
      boxes.forEach((box, i) => {
        const row = rows.find((r) => Math.abs(boxes[r[0]].top - box.top) <= 4);
        if (row) row.push(i);
        else rows.push([i]);
      });
      rows.sort((a, b) => boxes[a[0]].top - boxes[b[0]].top);
      const at = rows.findIndex((r) => r.includes(from));
      const target = rows[at + (key === 'ArrowDown' ? 1 : -1)];
      if (!target) return null;
      const left = boxes[from].left;
      return target.reduce((best, i) =>
        Math.abs(boxes[i].left - left) < Math.abs(boxes[best].left - left) ? i : best,
      );
    }
    default:
      return null;
  }
}

// Tiles whose icons would look alike among those shown get their first letter instead ("Microsoft " dropped):
// recipes that share the mark of another recipe shown before them.
export function lookAlikes(shown: readonly Recipe[]): Set<string> {
  const seen = new Set<string>();
  const out = new Set<string>();
  for (const r of shown) {
    const mark = r.parent ?? (r.glyph ? r.id : r.logo ? `logo:${r.logo}` : '');
    if (!mark) continue;
    if (seen.has(mark)) out.add(r.id);
    seen.add(mark);
  }
  return out;
}

export function tileLetter(name: string): string {
  return name.replace(/^Microsoft /, '').slice(0, 1).toUpperCase();
}
