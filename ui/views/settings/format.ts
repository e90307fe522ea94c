// The pure rules of the Settings sections: what a value reads as, which choice is marked, what comes next.
import { formatPercent } from '../../shell/format';
import { recipeById, suggestsKeepAwake } from '../../shell/recipes';
import { pt } from '../../shell/text/preferences';
import type { Service, Settings } from '../../shell/types';

export const ACCENT_SWATCHES = [
  { name: 'violet', color: '#7c5cff' },
  { name: 'blue', color: '#3b82f6' },
  { name: 'teal', color: '#0ea5a4' },
  { name: 'green', color: '#22a06b' },
  { name: 'orange', color: '#e08a1e' },
  { name: 'red', color: '#e5484d' },
  { name: 'pink', color: '#d6409f' },
  { name: 'slate', color: '#64748b' },
] as const;

export const WORKSPACE_COLORS = ['#4f8cff', '#e0884a', '#2fb27a', '#c05cd6', '#e5484d', '#8b8b96'] as const;
export const UI_ZOOM_STEPS = [0.9, 1, 1.1, 1.25, 1.5] as const;

// The checked swatch: none while the system's colour is followed or the accent is none of the eight.
export function checkedSwatch(settings: Settings): number {
  if (settings.systemAccent === true || typeof settings.accent !== 'string') return -1;
  const accent = settings.accent.toLowerCase();
  return ACCENT_SWATCHES.findIndex((s) => s.color === accent);
}

export function formatZoom(step: number): string {
  return formatPercent(step);
}

export function nextWorkspaceColor(count: number): string {
  return WORKSPACE_COLORS[((count % WORKSPACE_COLORS.length) + WORKSPACE_COLORS.length) % WORKSPACE_COLORS.length];
}

const graphemes = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

// A workspace's icon letters: the first two characters as a person sees them; none for blank text.
export function iconLetters(text: string): string | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  const parts = graphemes ? [...graphemes.segment(trimmed)].map((s) => s.segment) : [...trimmed];
  return parts.slice(0, 2).join('');
}

// "{n} min" below an hour, "{n} h" from an hour on.
export function minutesText(minutes: number): string {
  return minutes >= 60 ? pt('notif.hShort', { n: minutes / 60 }) : pt('notif.minShort', { n: minutes });
}

export function sleepFooter(checkAsleepMinutes: unknown): string {
  const n = typeof checkAsleepMinutes === 'number' && checkAsleepMinutes > 0 ? checkAsleepMinutes : 0;
  return n === 0 ? pt('notif.noCheck') : pt('notif.checkEvery', { every: minutesText(n) });
}

export interface ServiceMarks {
  notifications: boolean;
  badge: boolean;
  audio: boolean;
  hide: boolean;
  awake: boolean;
  changes: number;
}

// Which of a service's five notification switches are unusual, and how many differ from the default.
export function serviceMarks(service: Service): ServiceMarks {
  const awakeSuits = suggestsKeepAwake(recipeById(service.recipeId));
  const marks = {
    notifications: service.notifications === false,
    badge: service.badge === false,
    audio: service.muted === true,
    hide: service.hideText === true,
    awake: (service.keepAwake === true) !== awakeSuits,
  };
  return { ...marks, changes: Object.values(marks).filter(Boolean).length };
}

export const GIB = 2 ** 30;

// The memory of the computer in bytes from a `get_memory` answer.
export function memoryTotal(info: unknown): number | null {
  const ram = (info as { ram?: unknown } | null)?.ram;
  return typeof ram === 'number' && ram > 0 ? ram : null;
}

export function savingPower(info: unknown): boolean {
  return (info as { savingPower?: unknown } | null)?.savingPower === true;
}

// The hint under the background limit: the memory in GB, or null when none is due.
export function memoryHint(info: unknown, maxBackground: unknown): number | null {
  const total = memoryTotal(info);
  if (total === null || total > 6 * GIB) return null;
  const limit = typeof maxBackground === 'number' ? maxBackground : 0;
  if (limit !== 0 && limit <= 3) return null;
  return Math.round(total / GIB);
}

export interface UpdateStatus {
  ok?: number | null;
  failed?: number | null;
  reason?: string | null;
  held?: string | null;
}

export const FAIL_GRACE_MS = 259_200_000;

function num(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

// The state part of the About status line, without its final full stop. A failure shows only once checks
// have kept failing for three days: a day offline is no news.
export function updateStateText(status: UpdateStatus | null, autoUpdate: boolean, now = Date.now()): string {
  const success = num(status?.ok);
  const failing = num(status?.failed);
  const why = typeof status?.reason === 'string' ? status.reason.replace(/\.$/, '') : '';
  let text: string;
  if (failing !== null && now - failing >= FAIL_GRACE_MS) {
    if (success === null) text = why ? pt('about.failYetWhy', { why }) : pt('about.failYet');
    else {
      const day = new Intl.DateTimeFormat(undefined, { month: 'long', day: 'numeric' }).format(success);
      text = why ? pt('about.failSinceWhy', { day, why }) : pt('about.failSince', { day });
    }
    if (!autoUpdate) text += ` ${pt('about.autoOff')}`;
  } else if (success === null) {
    text = pt('about.vPlain');
  } else {
    const minutes = Math.floor(Math.max(0, now - success) / 60_000);
    if (minutes < 1) text = pt('about.checkedNow');
    else if (minutes < 60) text = pt('about.checkedMin', { n: minutes });
    else if (minutes < 24 * 60) text = pt('about.checkedHour', { n: Math.floor(minutes / 60) });
    else text = pt('about.checkedDay', { n: Math.floor(minutes / (24 * 60)) });
  }
  return text.replace(/\.$/, '');
}

export interface MemoryEntryInput {
  services: readonly Service[];
  asleep: (id: string) => boolean;
  active: string | null | undefined;
  recent: readonly string[];
}

// The Memory list's order: the loaded enabled services (the active one, then by recent use), then the rest
// as listed.
export function memoryOrder({ services, asleep, active, recent }: MemoryEntryInput): string[] {
  const loaded = services.filter((s) => s.enabled && !asleep(s.id));
  const rank = (id: string) => (id === active ? -1 : recent.includes(id) ? recent.indexOf(id) : recent.length);
  const first = loaded
    .map((s, at) => ({ id: s.id, at }))
    .sort((a, b) => rank(a.id) - rank(b.id) || a.at - b.at)
    .map((x) => x.id);
  const taken = new Set(first);
  return [...first, ...services.filter((s) => !taken.has(s.id)).map((s) => s.id)];
}

// A held order brought up to date: gone entries leave, new ones go to the end.
export function holdOrder(held: readonly string[], now: readonly string[]): string[] {
  const present = new Set(now);
  const kept = held.filter((id) => present.has(id));
  const known = new Set(kept);
  return [...kept, ...now.filter((id) => !known.has(id))];
}

// How long ago a service left the screen, as the Memory list says it.
export function usedText(leftAt: number | undefined, now = Date.now()): string | null {
  if (leftAt === undefined) return null;
  const minutes = Math.floor(Math.max(0, now - leftAt) / 60_000);
  if (minutes < 1) return pt('mem.usedNow');
  if (minutes < 60) return pt('mem.usedMin', { n: minutes });
  return pt('mem.usedHour', { n: Math.floor(minutes / 60) });
}
