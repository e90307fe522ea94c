// The palette's search: scores rows against the query, adds the typed verbs, links, downloads, settings and
// recipes, and groups the result; without a query, the empty view.
import type { Recipe } from '../recipes';
import { hostOf, recipeById } from '../recipes';
import type { Service } from '../types';
import { kt } from '../text/keys';
import { initialsScore, matchScore, normalise, oneTypo } from './score';
import {
  codeRow,
  downloadRows,
  generalRows,
  GROUP_ORDER,
  hasUnread,
  isAsleep,
  membershipRows,
  namesTime,
  pausedUntil,
  pauseRows,
  recipeRow,
  unusedRecipes,
  type Group,
  type PaletteContext,
  type Row,
  type ServiceAct,
} from './rows';

export interface Scored {
  row: Row;
  score: number;
  kwOnly: boolean;
}

export interface ResultGroup {
  group: Group;
  rows: Scored[];
}

export type SettingsLookup = (query: string) => { id: string; title: string; section: string; sectionTitle?: string; score: number }[];

export const VERB_SCORE = 1100;
const SHORT = 3;

// A row's score for the (normalised) query; keyword-only when its words, not its title, carried it.
// A row's normalised texts, kept with the row: the rows live until the state changes, many keystrokes.
const plainTexts = new WeakMap<Row, { title: string; words: string; kw: string[] }>();

function textsOf(row: Row): { title: string; words: string; kw: string[] } {
  let known = plainTexts.get(row);
  if (!known) {
    known = {
      title: normalise(row.title),
      words: normalise([row.sub ?? '', row.kw ?? ''].join(' ').trim()),
      kw: row.kw ? normalise(row.kw).split(/\s+/) : [],
    };
    plainTexts.set(row, known);
  }
  return known;
}

export function rowScore(q: string, row: Row): { score: number; kwOnly: boolean } {
  const action = row.group === 'actions';
  const texts = textsOf(row);
  const title = matchScore(q, texts.title, false, action);
  if (q.length < SHORT) return { score: title, kwOnly: false };
  const byWords = texts.words ? matchScore(q, texts.words, true) - 20 : -1;
  let byKeyword = -1;
  if (action && !row.scoped && texts.kw.some((w) => w.startsWith(q))) byKeyword = 140;
  const other = Math.max(byWords, byKeyword);
  return other > title ? { score: other, kwOnly: true } : { score: title, kwOnly: false };
}

// A recent notification needs each word of the query in its title (or, for longer queries, its words).
function noteMatches(q: string, row: Row): boolean {
  const words = q.split(/\s+/).filter(Boolean);
  const title = normalise(row.title);
  const titleWords = title.split(/[\s\-_.(·:]+/);
  const inTitle = words.every((w) => titleWords.some((t) => t.startsWith(w)) || (w.length >= 3 && title.includes(w)));
  if (inTitle) return true;
  if (q.length < SHORT) return false;
  const kw = normalise(row.kw ?? '').split(/\s+/);
  return words.every((w) => kw.some((k) => k.startsWith(w)));
}

function isWordStart(text: string, p: number): boolean {
  return p === 0 || /[\s\-_.(]/.test(text[p - 1]);
}

function recipeTextScore(q: string, text: string): number {
  let p = text.indexOf(q);
  const first = p;
  while (p >= 0 && !isWordStart(text, p)) p = text.indexOf(q, p + 1);
  if (p >= 0) return 100 - p + (p === 0 ? 40 : 25);
  if (first >= 0) {
    return Math.max(q.length >= 3 ? 5 - Math.min(first, 5) : -1, q.length <= 4 ? initialsScore(q, text, false) : -1);
  }
  return matchScore(q, text);
}

export function recipeScore(q: string, recipe: Pick<Recipe, 'name' | 'id'>): number {
  const byName = recipeTextScore(q, normalise(recipe.name));
  const byId = q.length >= 3 ? recipeTextScore(q, normalise(recipe.id)) : -1;
  return Math.max(byName, byId);
}

export function recipeRows(q: string, ctx: PaletteContext): Row[] {
  if (!q) return [];
  const scored = unusedRecipes(ctx)
    .map((recipe) => ({ recipe, score: recipeScore(q, recipe) }))
    .filter((r) => r.score >= 0);
  const strong = scored.some((r) => r.score >= 60) ? scored.filter((r) => r.score >= 60) : scored;
  strong.sort((a, b) => b.score - a.score);
  return strong.slice(0, 3).map((r) => recipeRow(r.recipe, r.score - 100));
}

// Services in the order people reach for them: unread ones first, then by recency, the shown one last of
// its kind, disabled ones at the end.
export function frequencyOrder(ctx: PaletteContext): string[] {
  const recent = new Map(ctx.recent.map((id, i) => [id, i]));
  const place = (id: string) => recent.get(id) ?? ctx.recent.length;
  const rank = (s: Service) => {
    if (!s.enabled) return 4;
    const shown = s.id === ctx.cardId;
    const unread = hasUnread(ctx, s);
    if (unread && !shown) return 0;
    if (unread && shown) return 1;
    return shown ? 3 : 2;
  };
  return [...ctx.state.services]
    .map((s, i) => ({ s, i }))
    .sort((a, b) => rank(a.s) - rank(b.s) || place(a.s.id) - place(b.s.id) || a.i - b.i)
    .map(({ s }) => s.id);
}

// --- typed verbs ---

const alnum = (text: string) => normalise(text).replace(/[^\p{L}\p{N}]/gu, '');

function servicesNamed(ctx: PaletteContext, name: string): Service[] {
  const n = normalise(name.trim());
  if (!n) return [];
  return ctx.state.services.filter((s) => normalise(s.name).includes(n));
}

function whereSub(ctx: PaletteContext, s: Service): string {
  const names = ctx.state.workspaces.filter((w) => s.workspaceIds.includes(w.id)).map((w) => w.name);
  return names.length ? names.join(', ') : hostOf(s.url);
}

const VERBS = ['keep awake', 'hibernate', 'details', 'settings', 'unmute', 'disable', 'enable', 'reload', 'sleep', 'mute', 'wake'];

function verbRow(ctx: PaletteContext, verb: string, s: Service): Row | null {
  const name = s.name;
  const loaded = s.enabled && !isAsleep(ctx, s);
  const make = (title: string, what: ServiceAct): Row => ({
    id: `v:${verb}:${s.id}`,
    title,
    sub: whereSub(ctx, s),
    group: 'actions',
    svcId: s.id,
    sc: VERB_SCORE,
    act: { do: 'service', what, id: s.id, confirm: s.id !== ctx.cardId },
  });
  switch (verb) {
    case 'mute':
      return s.notifications ? make(kt('pal.notifyOff', { name }), 'notifications') : null;
    case 'unmute':
      return s.notifications ? null : make(kt('pal.notifyOn', { name }), 'notifications');
    case 'sleep':
    case 'hibernate':
      return loaded ? make(kt('pal.sleep', { name }), 'sleep') : null;
    case 'wake':
      return s.enabled && isAsleep(ctx, s) ? make(kt('pal.wake', { name }), 'wake') : null;
    case 'reload':
      return loaded ? make(kt('pal.reload', { name }), 'reload') : null;
    case 'keep awake':
      return s.enabled ? make(kt(s.keepAwake ? 'pal.stopAwake' : 'pal.keepAwake', { name }), 'keepAwake') : null;
    case 'details':
    case 'settings':
      return make(kt('pal.details', { name }), 'details');
    case 'disable':
      return s.enabled ? make(kt('pal.disable', { name }), 'enabled') : null;
    case 'enable':
      return s.enabled ? null : make(kt('pal.enable', { name }), 'enabled');
  }
  return null;
}

// The verb rows of a query, and whether they go after the general rows (the query ends with a verb and is
// also the start of a service's name, such as "wake" for a service called "Wake up").
export function verbRows(q: string, ctx: PaletteContext): { rows: Row[]; after: boolean; addName: string | null } {
  const rows: Row[] = [];
  const many = ctx.state.workspaces.length > 1;
  const membership = /^(add|remove) (.+?) (to|from|in)(?: (.*))?$/.exec(q);
  if (membership && many) {
    const adding = membership[1] === 'add';
    const spaces = membership[4]
      ? ctx.state.workspaces.filter((w) => normalise(w.name).includes(membership[4]))
      : ctx.state.workspaces;
    for (const s of servicesNamed(ctx, membership[2])) {
      for (const w of spaces) {
        if (s.workspaceIds.includes(w.id) === adding) continue;
        const row = membershipRows(ctx, s).find((r) => r.ws === w.id);
        if (row) rows.push({ ...row, id: `v:${row.id}`, scoped: false, sc: VERB_SCORE });
      }
    }
    return { rows, after: false, addName: null };
  }
  const adding = /^add (.+)$/.exec(q);
  if (adding) {
    const typed = alnum(adding[1]);
    if (typed.length >= 4) {
      for (const s of ctx.state.services.filter((x) => alnum(x.name).includes(typed))) {
        if (many)
          for (const row of membershipRows(ctx, s))
            if (!s.workspaceIds.includes(row.ws!)) rows.push({ ...row, id: `v:${row.id}`, scoped: false, sc: VERB_SCORE });
        rows.push({
          id: `v:another:${s.id}`,
          title: kt('pal.another', { name: s.name }),
          sub: kt('pal.anotherSub'),
          group: 'actions',
          svcId: s.id,
          sc: VERB_SCORE,
          act: { do: 'duplicate', id: s.id },
        });
      }
    }
    return { rows, after: false, addName: adding[1] };
  }
  let after = false;
  for (const verb of VERBS) {
    let name: string | null = null;
    if (q.startsWith(verb + ' ')) name = q.slice(verb.length + 1);
    else if (q.endsWith(' ' + verb)) {
      name = q.slice(0, -verb.length - 1);
      if (ctx.state.services.some((s) => normalise(s.name).startsWith(q))) after = true;
    }
    if (!name) continue;
    for (const s of servicesNamed(ctx, name)) {
      const row = verbRow(ctx, verb, s);
      if (row && !rows.some((r) => r.id === row.id)) rows.push(row);
    }
    if (rows.length) break;
  }
  return { rows, after, addName: null };
}

// --- links ---

function hostMatches(pattern: string, host: string): boolean {
  const p = pattern.toLowerCase();
  if (p.startsWith('*.')) return host.endsWith(p.slice(1));
  return host === p;
}

function recipeHost(recipe: Recipe): string {
  return hostOf(recipe.url).replace(/^www\./, '');
}

// Parsed once per service record: a pasted address is compared with every service.
const origins = new WeakMap<Service, string>();

function originOf(s: Service): string {
  let known = origins.get(s);
  if (known === undefined) {
    try {
      known = new URL(s.url).origin;
    } catch {
      known = '';
    }
    origins.set(s, known);
  }
  return known;
}

export function linkRows(raw: string, ctx: PaletteContext): Row[] {
  const text = raw.trim();
  if (!/^https?:\/\//i.test(text) || /\s/.test(text)) return [];
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return [];
  }
  if (url.username || url.password) return [];
  const services = ctx.state.services;
  const sameOrigin = services.filter((s) => originOf(s) === url.origin);
  const host = url.hostname.toLowerCase();
  const owners = (
    sameOrigin.length > 0
      ? sameOrigin
      : url.protocol === 'https:' && !url.port
        ? services.filter((s) => (recipeById(s.recipeId)?.linkHosts ?? []).some((p) => hostMatches(p, host)))
        : []
  ).filter((s) => s.enabled);
  const rows: Row[] = owners.map((s) => ({
    id: `l:open:${s.id}`,
    title: kt('pal.openIn', { name: s.name }),
    sub: host,
    group: 'link' as const,
    svcId: s.id,
    sc: 1000,
    act: { do: 'open', id: s.id, url: url.href, here: false } as const,
  }));
  const shown = ctx.cardId ? services.find((s) => s.id === ctx.cardId) : undefined;
  if (shown?.enabled && !owners.includes(shown))
    rows.push({
      id: `l:here:${shown.id}`,
      title: kt('pal.openHere', { name: shown.name }),
      sub: kt('pal.shownInside', { host, name: shown.name }),
      group: 'link',
      svcId: shown.id,
      sc: 990,
      act: { do: 'open', id: shown.id, url: url.href, here: true },
    });
  if (owners.length === 0) {
    const free = unusedRecipes(ctx);
    const bare = host.replace(/^www\./, '');
    const parents = free
      .filter((r) => !r.urlTemplate && (bare === recipeHost(r) || bare.endsWith('.' + recipeHost(r))))
      .sort((a, b) => recipeHost(b).length - recipeHost(a).length);
    const domain = bare.split('.').slice(-2).join('.');
    const teams = free.filter((r) => r.urlTemplate && r.urlExample && hostOf(r.urlExample).endsWith(domain));
    const ending = free.filter((r) => !r.urlTemplate && recipeHost(r).endsWith(bare));
    const recipe = parents[0] ?? teams[0] ?? (ending.length === 1 ? ending[0] : undefined);
    const add: Row = recipe
      ? { ...recipeRow(recipe, 1000), id: `l:add:${recipe.id}`, group: 'link' }
      : {
          id: 'l:addHost',
          title: kt('pal.addHost', { host }),
          sub: kt('pal.customSite'),
          group: 'link',
          sc: 1000,
          act: { do: 'addAddress', url: url.href },
        };
    rows.unshift(add);
  }
  // The shown service's "open here" comes after the others.
  return [...rows.filter((r) => !r.id.startsWith('l:here')), ...rows.filter((r) => r.id.startsWith('l:here'))];
}

// "example.org/path": no spaces or slashes before a dot, a top-level part of two letters or more.
export function looksLikeHost(raw: string): string | null {
  const m = /^([^\s/]+\.[a-z]{2,})(\/\S*)?$/i.exec(raw.trim());
  if (!m) return null;
  const host = m[1].toLowerCase().replace(/^https?:\/\//, '');
  return host.includes('.') ? host : null;
}

// --- the search ---

function withScore(row: Row, q: string): Scored {
  if (row.sc !== undefined) return { row, score: row.sc, kwOnly: false };
  return { row, ...rowScore(q, row) };
}

// The general rows for a query: the rows of the state (built once per change of it, `base`) with the pause
// choices shown directly when the query names a time.
function rowsFor(q: string, ctx: PaletteContext, base: readonly Row[]): Row[] {
  if (!namesTime(q) || pausedUntil(ctx) !== null) return [...base];
  return [...base.filter((r) => r.id !== 'a:pause'), ...pauseRows(ctx, q)];
}

export function search(
  raw: string,
  ctx: PaletteContext,
  settings: SettingsLookup,
  base: readonly Row[] = generalRows(ctx),
): ResultGroup[] {
  const q = normalise(raw.trim()).replace(/\s+/g, ' ');
  if (!q) return [];
  const verbs = verbRows(q, ctx);
  const verbTitles = new Set(verbs.rows.map((r) => r.title));
  const order = frequencyOrder(ctx);
  const all = rowsFor(q, ctx, base);
  const general = all
    .filter((r) => !verbTitles.has(r.title))
    .map((row) => withScore(row, q))
    .filter((s) => s.score >= 0 && (s.row.group !== 'recent' || noteMatches(q, s.row)));
  const place = new Map(order.map((id, i) => [id, i]));
  const tieRank = (s: Scored) =>
    s.row.group === 'recent' ? -(s.row.at ?? 0) : s.row.group === 'services' ? place.get(s.row.svcId!) ?? Infinity : Infinity;
  general.sort(
    (a, b) =>
      b.score - a.score ||
      Number(a.kwOnly) - Number(b.kwOnly) ||
      Number(!!a.row.scoped) - Number(!!b.row.scoped) ||
      (a.row.group === b.row.group && tieRank(a) !== tieRank(b) ? (tieRank(a) < tieRank(b) ? -1 : 1) : 0),
  );
  const unreadQuery = q.length >= 3 && 'unread'.startsWith(q);
  if (unreadQuery) {
    const places = general.map((s, i) => (s.row.group === 'services' ? i : -1)).filter((i) => i >= 0);
    const services = places.map((i) => general[i]);
    const at = new Map(ctx.state.services.map((s, i) => [s.id, i]));
    const byState = (a: Scored, b: Scored) => at.get(a.row.svcId!)! - at.get(b.row.svcId!)!;
    const lit = (s: Scored) => hasUnread(ctx, ctx.state.services[at.get(s.row.svcId!)!]);
    const reordered = [...services.filter(lit).sort(byState), ...services.filter((s) => !lit(s)).sort(byState)];
    places.forEach((at, i) => (general[at] = reordered[i]));
  }
  const downloads = downloadRows(ctx)
    .map((row) => withScore(row, q))
    .filter((s) => s.score >= 0)
    .slice(0, 5);
  const settingRows: Scored[] = settings(raw.trim())
    .slice(0, 6)
    .map((m) => ({
      row: { id: `k:${m.id}`, title: m.title, sub: m.sectionTitle ?? m.section, group: 'settings', sc: m.score, act: { do: 'setting', section: m.section, focus: m.id } },
      score: m.score,
      kwOnly: false,
    }));
  let recipeQuery: string | null = q;
  if (verbs.addName !== null) {
    const name = verbs.addName;
    const exact = unusedRecipes(ctx).some((r) => normalise(r.name) === name);
    recipeQuery = name.length >= 3 || exact ? name : null;
  } else if (q === 'add') recipeQuery = null;
  const recipes = recipeQuery ? recipeRows(recipeQuery, ctx).map((row) => withScore(row, q)) : [];
  const links = linkRows(raw, ctx).map((row) => withScore(row, q));
  const verbScored = verbs.rows.map((row) => withScore(row, q));
  let list: Scored[] = [
    ...links,
    ...(verbs.after ? [] : verbScored),
    ...general,
    ...(verbs.after ? verbScored : []),
    ...downloads,
    ...settingRows,
    ...recipes,
  ];
  if (!list.some((s) => s.row.group === 'services' || s.row.group === 'workspaces' || s.row.group === 'downloads')) {
    const typo = all
      .filter((r) => (r.group === 'services' || r.group === 'workspaces') && oneTypo(q, textsOf(r).title))
      .map((row) => ({ row, score: 4 * q.length, kwOnly: false }));
    const typoDownloads = downloadRows(ctx)
      .filter((r) => oneTypo(q, normalise(r.title)))
      .slice(0, 5)
      .map((row) => ({ row, score: 1, kwOnly: false }));
    list = [...list, ...typo, ...typoDownloads];
  }
  if (list.length === 0) {
    const host = looksLikeHost(raw);
    if (host)
      list = [
        {
          row: { id: 'l:addHost', title: kt('pal.addHost', { host }), sub: kt('pal.customSite'), group: 'add', sc: 1000, act: { do: 'addAddress', url: `https://${raw.trim()}` } },
          score: 1000,
          kwOnly: false,
        },
      ];
  }
  return groupRows(list, q.startsWith('unread'));
}

function groupRows(list: Scored[], servicesFirst: boolean): ResultGroup[] {
  const groups = GROUP_ORDER.map((group) => ({ group, rows: list.filter((s) => s.row.group === group) })).filter(
    (g) => g.rows.length > 0,
  );
  const best = (g: ResultGroup) => Math.max(...g.rows.map((s) => s.score));
  const fixed = (g: ResultGroup) => GROUP_ORDER.indexOf(g.group);
  groups.sort((a, b) => {
    if (servicesFirst && (a.group === 'services') !== (b.group === 'services')) return a.group === 'services' ? -1 : 1;
    return best(b) - best(a) || fixed(a) - fixed(b);
  });
  return groups;
}

// --- without a query ---

export function emptyView(ctx: PaletteContext, lastRun: readonly string[], windowHeight: number): ResultGroup[] {
  const groups: ResultGroup[] = [];
  const plain = (row: Row): Scored => ({ row, score: 0, kwOnly: false });
  const code = codeRow(ctx);
  if (code) groups.push({ group: 'code', rows: [plain(code)] });
  const count = windowHeight >= 700 ? (code ? 3 : 5) : code ? 2 : 3;
  const general = generalRows(ctx);
  const byId = new Map(general.map((r) => [r.id, r]));
  const services = frequencyOrder(ctx)
    .filter((id) => ctx.state.services.find((s) => s.id === id)?.enabled)
    .slice(0, count)
    .map((id) => byId.get(`s:${id}`)!)
    .filter(Boolean);
  if (services.length) groups.push({ group: 'services', rows: services.map(plain) });
  const suggested: Row[] = [];
  const pick = (id: string) => {
    const row = byId.get(id);
    if (row && !suggested.includes(row)) suggested.push({ ...row, group: 'suggested' });
  };
  if (services.length) {
    pick(pausedUntil(ctx) !== null ? 'a:resume' : 'a:pause');
    pick('a:add');
    pick('a:downloads');
  } else pick('a:add');
  let extra = 0;
  for (const id of lastRun) {
    if (extra >= 2) break;
    if (suggested.some((r) => r.id === id) || !byId.has(id)) continue;
    pick(id);
    extra++;
  }
  groups.push({ group: 'suggested', rows: suggested.map(plain) });
  const notes = general.filter((r) => r.group === 'recent').slice(0, 3);
  if (notes.length) groups.push({ group: 'recent', rows: notes.map(plain) });
  return groups;
}
