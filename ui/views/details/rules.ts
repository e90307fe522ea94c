// The Service details panel's own rules: zoom steps, the icon letter, the cover crop of a chosen picture,
// the asleep line, the name suggestion, the advanced form's checks and what it stores.
import { normaliseAddress } from '../../shell/recipes';
import { messages } from '../../shell/messages';
import { detailsTexts } from '../../shell/text/details';
import type { Service } from '../../shell/types';

export const td = messages(detailsTexts);

// The page zoom factors the core steps through, smallest first.
export const pageZoomSteps = [0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0] as const;

export const ZOOM_CHOICES = [0.9, 1, 1.1, 1.25];
export const MAX_ZOOM_ROUNDS = 16;

function sameZoom(a: number, b: number): boolean {
  return Math.abs(a - b) < 0.005;
}

export function zoomChoices(current: number): number[] {
  const all = [...ZOOM_CHOICES];
  if (!all.some((z) => sameZoom(z, current))) all.push(current);
  return all.sort((a, b) => a - b);
}

// The direction of the next zoom request towards `target`: 0 resets to 100 %.
export function zoomDirection(current: number, target: number): -1 | 0 | 1 {
  if (sameZoom(target, 1)) return 0;
  return target > current ? 1 : -1;
}

// Steps the page towards `target`; `step` sends one request and answers the new zoom. Answers the zoom
// reached and the failure, if a request failed.
export async function stepZoom(
  current: number,
  target: number,
  step: (dir: -1 | 0 | 1) => Promise<number>,
): Promise<{ zoom: number; failure?: unknown }> {
  let zoom = current;
  for (let round = 0; round < MAX_ZOOM_ROUNDS && !sameZoom(zoom, target); round++) {
    const dir = zoomDirection(zoom, target);
    let next: number;
    try {
      next = await step(dir);
    } catch (failure) {
      return { zoom, failure };
    }
    if (typeof next !== 'number' || !Number.isFinite(next)) break;
    const stuck = sameZoom(next, zoom);
    zoom = next;
    // A page already at the end of the steps goes no further.
    if (stuck) break;
  }
  return { zoom };
}

// The icon letter: the first two characters as a reader sees them (an emoji with its modifiers is one).
export function tileLabelOf(text: string): string | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  const segments = [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(trimmed)];
  return segments
    .slice(0, 2)
    .map((s) => s.segment)
    .join('');
}

// Where a picture of width × height lands on a size × size canvas so that it covers it: centred, the overflow
// cut.
export function coverRect(width: number, height: number, size = 64): { x: number; y: number; w: number; h: number } {
  const scale = Math.max(size / width, size / height);
  const w = width * scale;
  const h = height * scale;
  return { x: (size - w) / 2, y: (size - h) / 2, w, h };
}

export function asleepLine(minutes: number): string {
  if (!(minutes > 0)) return td('asleep.none');
  if (minutes < 60) return td('asleep.min', { n: minutes });
  if (minutes === 60) return td('asleep.hour');
  return td('asleep.h', { n: Math.round((minutes / 60) * 10) / 10 });
}

const EMAIL = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/;

// The account a page title names: the mail address in it, as mail and chat pages show it ("Inbox (3) -
// jane@example.com - Mail").
export function accountPart(title: string | undefined): string | null {
  return title?.match(EMAIL)?.[0] ?? null;
}

export function nameSuggestion(
  service: Service,
  recipeName: string | undefined,
  title: string | undefined,
  services: readonly Service[],
): string | null {
  if (service.private || !recipeName || !title) return null;
  const account = accountPart(title);
  if (!account) return null;
  const escaped = recipeName.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const shared = service.name === recipeName && services.some((s) => s.id !== service.id && s.recipeId === service.recipeId);
  const numbered = new RegExp(`^${escaped} \\d+$`).test(service.name);
  if (!shared && !numbered) return null;
  const suggest = `${recipeName} (${account})`;
  return suggest === service.name ? null : suggest;
}

// Whether the name says no more than the address does, so the host under it would repeat it.
export function nameFromAddress(name: string, url: string): boolean {
  let host = '';
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return false;
  }
  const n = name.trim().toLowerCase();
  return n === host || n === host.replace(/^www\./, '');
}

// What a permission answer means, told under its choice.
export function permissionDesc(value: string, isPrivate: boolean): string {
  if (value === 'deny') return td('perm.descDeny');
  if (isPrivate) return value === 'allow' ? td('perm.descPrivAllow') : td('perm.descPriv');
  return value === 'allow' ? td('perm.descAllow') : td('perm.descAsk');
}

export const CODE_LIMIT = 65_536;
export const HOSTS_LIMIT = 1_500;
export const SELECTOR_LIMIT = 200;
export const CACHE_CLEAR_BYTES = 2 ** 19;

export function utf8Bytes(text: string): number {
  return new TextEncoder().encode(text).length;
}

export interface AdvancedForm {
  url: string;
  userAgent: string;
  css: string;
  script: string;
  ownSite: boolean;
  hosts: string;
  unread: string;
}

export type AdvancedField = 'url' | 'css' | 'script' | 'unread';
export const FIELD_ORDER: readonly AdvancedField[] = ['url', 'css', 'script', 'unread'];

export function formOf(service: Service): AdvancedForm {
  const script = typeof service.script === 'string' ? service.script : '';
  return {
    url: service.url ?? '',
    userAgent: typeof service.userAgent === 'string' ? service.userAgent : '',
    css: typeof service.css === 'string' ? service.css : '',
    script,
    ownSite: !(script && service.scriptOwnSite === false),
    hosts: Array.isArray(service.openHosts) ? (service.openHosts as string[]).join('\n') : '',
    unread: typeof service.unreadSelector === 'string' ? service.unreadSelector : '',
  };
}

// A selector the page's own querySelector accepts.
export function selectorParses(selector: string): boolean {
  try {
    document.createDocumentFragment().querySelector(selector);
    return true;
  } catch {
    return false;
  }
}

export function advancedErrors(
  form: AdvancedForm,
  parses: (selector: string) => boolean = selectorParses,
): Partial<Record<AdvancedField, string>> {
  const errors: Partial<Record<AdvancedField, string>> = {};
  if (!form.url.trim()) errors.url = td('url.empty');
  else if (!normaliseAddress(form.url)) errors.url = td('url.bad');
  if (utf8Bytes(form.css) > CODE_LIMIT) errors.css = td('code.big');
  if (utf8Bytes(form.script) > CODE_LIMIT) errors.script = td('code.big');
  const unread = form.unread.trim();
  if (unread.includes('/*')) errors.unread = td('unread.comments');
  else if (unread && !parses(unread)) errors.unread = td('unread.bad');
  return errors;
}

export function firstError(errors: Partial<Record<AdvancedField, string>>): AdvancedField | null {
  return FIELD_ORDER.find((f) => errors[f]) ?? null;
}

// The fields the form stores (valid input assumed): blank texts become none.
export function advancedPatch(form: AdvancedForm): Partial<Service> {
  const script = form.script.trim() ? form.script : null;
  return {
    url: normaliseAddress(form.url) ?? form.url.trim(),
    userAgent: form.userAgent.trim() || null,
    css: form.css.trim() ? form.css : null,
    script,
    scriptOwnSite: form.ownSite && script !== null,
    openHosts: form.hosts
      .split('\n')
      .map((h) => h.trim())
      .filter(Boolean),
    unreadSelector: form.unread.trim() || null,
  } as Partial<Service>;
}

function comparable(value: unknown): string {
  if (value === undefined || value === null || value === '') return 'null';
  if (Array.isArray(value) && value.length === 0) return 'null';
  return JSON.stringify(value);
}

export function advancedChanged(form: AdvancedForm, service: Service): boolean {
  const patch = advancedPatch(form) as Record<string, unknown>;
  const stored = service as Record<string, unknown>;
  return Object.keys(patch).some((k) => {
    if (k === 'scriptOwnSite') return patch[k] !== (stored.script ? stored.scriptOwnSite !== false : false);
    // The stored address may carry the "/" the form drops.
    if (k === 'url') return patch.url !== (normaliseAddress(String(stored.url ?? '')) ?? stored.url);
    return comparable(patch[k]) !== comparable(stored[k]);
  });
}
