// How a service's icon is chosen: an own image, a recipe logo or a usable favicon; else the recipe's glyph or
// the brand mark; else a category line glyph; else letters on a colour of its own. The drawing (in the DOM and
// as a notification picture) follows the plan made here.
import { luminance, parseHex } from './colour';
import { recipeById, recipeGlyph, type Category, type Recipe } from './recipes';
import type { Service } from './types';

export type GlyphName =
  | 'message-circle'
  | 'mail'
  | 'layout-dashboard'
  | 'users'
  | 'bot'
  | 'code'
  | 'video'
  | 'phone'
  | 'notebook-pen'
  | 'blocks'
  | 'file-text'
  | 'square-check';

const CATEGORY_GLYPHS: Record<Category, GlyphName> = {
  chat: 'message-circle',
  mail: 'mail',
  productivity: 'layout-dashboard',
  social: 'users',
  ai: 'bot',
  dev: 'code',
};

// Recipes whose line glyph says more than their category's.
const RECIPE_GLYPHS: Record<string, GlyphName> = {
  whereby: 'video',
  gather: 'video',
  goto: 'video',
  bigbluebutton: 'video',
  dialpad: 'phone',
  ringcentral: 'phone',
  googlevoice: 'phone',
  onenote: 'notebook-pen',
  standardnotes: 'notebook-pen',
  memos: 'notebook-pen',
  trilium: 'notebook-pen',
  microsoftloop: 'blocks',
  slite: 'file-text',
  paperlessngx: 'file-text',
  microsofttodo: 'square-check',
  anydo: 'square-check',
  icloudreminders: 'square-check',
  nextcloudtasks: 'square-check',
  monday: 'layout-dashboard',
  wrike: 'layout-dashboard',
};

export function categoryGlyph(recipe: Recipe | undefined): GlyphName | null {
  if (!recipe) return null;
  return RECIPE_GLYPHS[recipe.id] ?? CATEGORY_GLYPHS[recipe.category] ?? null;
}

// The first `count` user-perceived characters.
export function graphemes(text: string, count: number): string {
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const out: string[] = [];
  for (const { segment } of segmenter.segment(text)) {
    if (out.length >= count) break;
    out.push(segment);
  }
  return out.join('');
}

export function graphemeCount(text: string): number {
  return [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)].length;
}

export function nameHue(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (h * 31 + name.charCodeAt(i)) % 360;
  return h;
}

function hslToHex(h: number, s: number, l: number): string {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    const c = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(c * 255)
      .toString(16)
      .padStart(2, '0');
  };
  return `#${f(0)}${f(8)}${f(4)}`;
}

function lum(hex: string): number {
  const rgb = parseHex(hex);
  return rgb ? luminance(rgb) : 0;
}

export interface IconPlan {
  background: string;
  // Text and line colour on the background.
  foreground: string;
  glyph: { path: string; color: string } | null;
  category: GlyphName | null;
  letter: string;
  // Images in the order they are tried; one that fails to load gives way to the next.
  images: { src: string; kind: 'own' | 'logo' | 'favicon'; fill: number }[];
  dark: boolean;
}

export interface IconInput {
  service: Pick<Service, 'name' | 'recipeId'> & Partial<Pick<Service, 'icon' | 'brand' | 'tileLabel' | 'tileColor'>>;
  favicon?: string | null;
  // Whether faviconUsable accepted the favicon; the plan leaves it out otherwise.
  faviconUsable?: boolean;
}

export const DARK_GLYPH = '#111114';

export function planIcon({ service, favicon, faviconUsable }: IconInput): IconPlan {
  const recipe = recipeById(service.recipeId);
  const recipeMark = recipeGlyph(recipe);
  const glyph = recipeMark ?? (service.brand ? { path: service.brand.path, color: service.brand.color } : null);
  const background =
    glyph?.color ?? service.tileColor ?? recipe?.color ?? hslToHex(nameHue(service.name), 0.42, 0.42);
  const tileLabel = service.tileLabel?.trim();
  const letter = glyph
    ? ''
    : tileLabel
      ? graphemes(tileLabel, 2)
      : graphemes(service.name.trim(), 1).toUpperCase() || '?';
  const images: IconPlan['images'] = [];
  if (service.icon) images.push({ src: service.icon, kind: 'own', fill: 1 });
  const bare = !service.icon && !tileLabel && !service.tileColor && !glyph;
  if (bare && recipe?.logo) {
    const fill = recipe.logoFill === true ? 1 : typeof recipe.logoFill === 'number' ? recipe.logoFill : 0;
    images.push({ src: `/logos/${recipe.logo}`, kind: 'logo', fill });
  }
  if (bare && !recipe?.logo && favicon && faviconUsable) images.push({ src: favicon, kind: 'favicon', fill: 0 });
  const foreground = lum(background) > 0.5 ? DARK_GLYPH : '#ffffff';
  return {
    background,
    foreground,
    glyph,
    category: glyph ? null : categoryGlyph(recipe),
    letter,
    images,
    dark: lum(background) < 0.05,
  };
}

// What a tile shows as text, in reading order: its letter (drawn only when nothing else fills the tile), then
// its corner mark; empty when it shows neither.
export function tileText(plan: IconPlan, image: boolean, monogram: string): string {
  const letter = image || plan.glyph || plan.category ? '' : plan.letter;
  return [letter, monogram].filter(Boolean).join(' ');
}

// The letter's font size as a share of the tile: 46%, 36% or 30% for 1, 2 or 3 graphemes.
export function letterScale(letter: string): number {
  const n = graphemeCount(letter);
  return n <= 1 ? 0.46 : n === 2 ? 0.36 : 0.3;
}

type Named = Pick<Service, 'id' | 'name' | 'recipeId'> & Partial<Pick<Service, 'icon'>>;

// Corner marks that tell accounts of one recipe apart: their numbers when any name ends in one, else the first
// letter of what follows the words all their names share.
export function monograms(services: readonly Named[]): Record<string, string> {
  const groups = new Map<string, Named[]>();
  for (const s of services) {
    if (!s.recipeId || s.recipeId === 'custom') continue;
    const group = groups.get(s.recipeId) ?? [];
    group.push(s);
    groups.set(s.recipeId, group);
  }
  const out: Record<string, string> = {};
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    const numbered = group.some((s) => /\d+$/.test(s.name.trim()));
    const words = group.map((s) => s.name.trim().split(/\s+/).filter(Boolean));
    let shared = 0;
    while (
      words.every((w) => w.length > shared) &&
      words.every((w) => w[shared].toLowerCase() === words[0][shared].toLowerCase())
    )
      shared++;
    group.forEach((s, i) => {
      if (s.icon) return;
      if (numbered) {
        out[s.id] = /(\d+)$/.exec(s.name.trim())?.[1] ?? '1';
        return;
      }
      const rest = words[i][shared];
      out[s.id] = rest ? graphemes(rest, 1).toUpperCase() : '1';
    });
  }
  return out;
}
