// The built-in recipe catalogue as the chrome carries it (the same file the core embeds), and the helpers that
// read it: lookups, which recipes cover a site, the address normaliser, numbered names and keep-awake picks.
import catalogue from 'virtual:recipe-list';

export type Category = 'chat' | 'mail' | 'productivity' | 'social' | 'ai' | 'dev';

export const CATEGORIES: readonly Category[] = ['chat', 'mail', 'productivity', 'social', 'ai', 'dev'];

export interface Recipe {
  id: string;
  name: string;
  url: string;
  category: Category;
  color?: string;
  // Whether the recipe has a glyph of its own; its path comes with the glyph chunk (`loadGlyphs`).
  glyph?: boolean;
  parent?: string;
  logo?: string;
  logoFill?: boolean | number;
  urlTemplate?: string;
  urlHint?: string;
  urlExample?: string;
  linkHosts?: string[];
  unread?: string;
  calls?: boolean;
}

export const recipes: readonly Recipe[] = catalogue;

const byId = new Map(recipes.map((r) => [r.id, r]));

export function recipeById(id: string | undefined): Recipe | undefined {
  return id ? byId.get(id) : undefined;
}

let glyphPaths: Record<string, string> | null = null;
let glyphsAsked: Promise<boolean> | null = null;

// Fetches the glyph paths once; answers whether they are in. A failed fetch is asked again by the next call.
export function loadGlyphs(): Promise<boolean> {
  glyphsAsked ??= import('virtual:recipe-glyphs').then(
    (module) => {
      glyphPaths = module.default;
      return true;
    },
    () => {
      glyphsAsked = null;
      return false;
    },
  );
  return glyphsAsked;
}

// Asked for as the chrome starts, so that the paths travel beside the first answers of the core.
void loadGlyphs();

// The glyph a recipe shows: its own, else the one of the recipe it shares its mark with. None until the glyph
// chunk is in: the state is taken in only after it (`refreshState`), so icons do not change once drawn.
export function recipeGlyph(recipe: Recipe | undefined): { path: string; color: string } | null {
  if (!recipe) return null;
  const source = recipe.glyph ? recipe : recipeById(recipe.parent);
  const path = source?.glyph ? glyphPaths?.[source.id] : undefined;
  if (!source || !path) return null;
  return { path, color: source.color ?? recipe.color ?? '#888888' };
}

// Calendars that people keep open like their mail.
const AWAKE_EXTRA = new Set(['googlecalendar', 'protoncalendar', 'notioncalendar']);

export function suggestsKeepAwake(recipe: Recipe | undefined): boolean {
  return !!recipe && (recipe.category === 'chat' || recipe.category === 'mail' || AWAKE_EXTRA.has(recipe.id));
}

// Whether the user has to give the address (a team name or a server of their own).
export function needsAddress(recipe: Recipe): boolean {
  return recipe.urlHint !== undefined || recipe.urlTemplate !== undefined;
}

// The address as the program stores it, or null when it is not a web address: trimmed, https:// in front when
// no scheme was typed, http and https only, no user name or password; without a typed scheme the host must
// look like a host (a dot, a bracketed IPv6 address, localhost or a port); a lone "/" path is dropped.
export function normaliseAddress(text: string): string | null {
  const typed = text.trim();
  if (!typed || /\s/.test(typed)) return null;
  // "intranet:8443/app" is a host and a port, not a scheme.
  const hasScheme = /^[a-z][a-z0-9+.-]*:/i.test(typed) && !/^[a-z0-9.-]+:\d+(?:[/?#]|$)/i.test(typed);
  if (hasScheme && !/^https?:\/\//i.test(typed)) return null;
  let url: URL;
  try {
    url = new URL(hasScheme ? typed : 'https://' + typed);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null;
  if (url.username || url.password || !url.hostname) return null;
  if (!hasScheme) {
    const authority = typed.split(/[/?#]/, 1)[0];
    const host = url.hostname;
    const plausible = host.includes('.') || host.startsWith('[') || host === 'localhost' || /:\d+$/.test(authority);
    if (!plausible) return null;
  }
  const href = url.href;
  if (url.pathname === '/' && !url.search && !url.hash && !typed.endsWith('#') && !typed.endsWith('?'))
    return href.slice(0, -1);
  return href;
}

export function hostOf(address: string): string {
  try {
    return new URL(address).hostname;
  } catch {
    return '';
  }
}

export function hostWithoutWww(address: string): string {
  return hostOf(address).replace(/^www\./i, '');
}

function hostMatches(pattern: string, host: string): boolean {
  const p = pattern.toLowerCase();
  if (p.startsWith('*.')) {
    const base = p.slice(2);
    return host === base || host.endsWith('.' + base);
  }
  return host === p;
}

function siteOf(host: string): string {
  return host.replace(/^www\./, '');
}

// Recipes whose sites include `host`: its own address's host (with or without www.) or one of its link hosts.
export function recipesCovering(host: string): Recipe[] {
  const h = host.toLowerCase();
  if (!h) return [];
  return recipes.filter((r) => {
    if (r.urlTemplate || r.urlHint) {
      if (r.urlTemplate) {
        const pattern = hostOf(r.urlTemplate.replace('{}', 'x')).replace(/^x\./, '*.');
        if (pattern.startsWith('*.') && hostMatches(pattern, h)) return true;
      }
      return (r.linkHosts ?? []).some((p) => hostMatches(p, h));
    }
    if (siteOf(hostOf(r.url)) === siteOf(h)) return true;
    return (r.linkHosts ?? []).some((p) => hostMatches(p, h));
  });
}

// A valid host label: 1 to 63 letters, digits or "-", neither first nor last a "-".
export function isHostLabel(text: string): boolean {
  return /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/i.test(text);
}

// The address of a template recipe for what the user typed: a team name fills the template, anything else is
// read as an address.
export function templateAddress(template: string, text: string): string | null {
  const typed = text.trim();
  if (isHostLabel(typed)) return normaliseAddress(template.replace('{}', typed.toLowerCase()));
  return normaliseAddress(typed);
}

// The name with a blank and the lowest number from 2 up that no name in `taken` has; a trailing number of the
// base name is replaced when that base is in use.
export function uniqueName(name: string, taken: Iterable<string>): string {
  const used = new Set([...taken].map((n) => n.trim().toLowerCase()));
  const stripped = name.replace(/\s+\d+$/, '');
  // "Mail 2" counts on from "Mail" only when "Mail" is there; "Microsoft 365" stays itself.
  const base = stripped && stripped !== name && used.has(stripped.toLowerCase()) ? stripped : name;
  for (let n = 2; ; n++) {
    const candidate = `${base} ${n}`;
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}

// A fuzzy score of `query` against `text`: higher is better, negative when it does not match.
export function matchScore(query: string, text: string, words = false): number {
  const q = query.trim().toLowerCase();
  const s = text.toLowerCase();
  if (!q) return 0;
  if (s === q) return 1000;
  if (s.startsWith(q)) return 800 - s.length;
  const wordStart = s.split(/[\s\-_.]+/).some((w) => w.startsWith(q));
  if (wordStart) return 600 - s.length;
  if (words) return -1;
  const at = s.indexOf(q);
  if (at >= 0) return 400 - at - s.length;
  // Letters in order, each gap costing a little.
  let score = 200;
  let from = 0;
  for (const ch of q) {
    const found = s.indexOf(ch, from);
    if (found < 0) return -1;
    score -= found - from;
    from = found + 1;
  }
  return score > 0 ? score : -1;
}

// The catalogue search: an exact name or id first, then by score on name and id.
export function searchRecipes(query: string): Recipe[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...recipes];
  const scored: { recipe: Recipe; score: number; at: number }[] = [];
  recipes.forEach((recipe, at) => {
    const exact = recipe.name.toLowerCase() === q || recipe.id === q;
    const score = exact ? 10_000 : Math.max(matchScore(q, recipe.name), matchScore(q, recipe.id));
    if (score >= 0) scored.push({ recipe, score, at });
  });
  scored.sort((a, b) => b.score - a.score || a.at - b.at);
  return scored.map((s) => s.recipe);
}
