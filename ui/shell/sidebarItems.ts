// What the sidebar shows of each service, and the orders its moves give. Pure: the components and the
// actions feed it the stores.
import { comboText } from './keys';
import { t } from './text';
import type { RuntimeStatus, Service } from './types';
import { unreadText } from './unread';

export type Mark = 'crashed' | 'asleep' | 'stuck' | 'failed' | 'loading' | null;

export interface ItemFacts {
  service: Service;
  runtime: RuntimeStatus | undefined;
  shown: boolean; // the shown service's item
  addedThisSession: boolean;
  everAwake: boolean;
  slowLoading: boolean;
  openFailed: boolean;
  muteAll: boolean;
  asleepSince?: number;
  index?: number; // place among the enabled items, from 0; the first nine get a key hint
  tile?: string; // the letters its tile draws, which a speech user reads off the screen
}

// Added in this session and never woke: waiting for its first sign-in rather than asleep.
export function signingIn(f: ItemFacts): boolean {
  return f.service.enabled && f.addedThisSession && !f.everAwake && isAsleepStatus(f.runtime);
}

function isAsleepStatus(runtime: RuntimeStatus | undefined): boolean {
  return !runtime || runtime.status === 'hibernated';
}

export function isAsleep(f: ItemFacts): boolean {
  return f.service.enabled && isAsleepStatus(f.runtime) && !signingIn(f);
}

export function serviceMark(f: ItemFacts): Mark {
  if (!f.service.enabled) return null;
  let mark: Mark = null;
  if (isAsleep(f)) mark = f.runtime?.crashed ? 'crashed' : 'asleep';
  else if (!signingIn(f)) {
    if (f.runtime?.unresponsive) mark = 'stuck';
    else if (f.runtime?.failed) mark = 'failed';
    else if (f.runtime?.status === 'loading' && f.shown && f.slowLoading) mark = 'loading';
  }
  if (f.openFailed && (mark === null || mark === 'asleep' || mark === 'loading')) mark = 'failed';
  return mark;
}

export const WARNING_MARKS: ReadonlySet<Mark | 'capturing'> = new Set(['crashed', 'stuck', 'failed', 'capturing']);

export function unreadCount(f: ItemFacts): number {
  return f.service.enabled ? Math.max(0, Number(f.runtime?.unread ?? 0) || 0) : 0;
}

export function hasAttention(f: ItemFacts): boolean {
  return f.service.enabled && unreadCount(f) === 0 && f.runtime?.attention === true;
}

export function pillText(n: number): string {
  return n > 99 ? '99+' : String(n);
}

interface Away {
  host: string;
  http?: boolean;
}

function away(runtime: RuntimeStatus | undefined): Away | null {
  const value = runtime?.away as Away | null | undefined;
  return value && typeof value.host === 'string' && value.host ? value : null;
}

export function playingSound(f: ItemFacts): boolean {
  return f.runtime?.audio === true && !isAsleepStatus(f.runtime);
}

// The sound button: "Unmute sound" for a muted service, "Mute sound" for an awake one playing sound.
export function soundButton(f: ItemFacts): string | null {
  if (f.service.muted) return t('sb.unmute');
  if (playingSound(f)) return t('sb.mute');
  return null;
}

// The item's text for assistive technology, which is also its tooltip. It starts with what the item shows, in
// the order it shows it, so that the words on screen name it.
export function itemText(f: ItemFacts, ownKey?: string): string {
  const where = away(f.runtime);
  const name = f.tile ? `${f.tile} ${f.service.name}` : f.service.name;
  const head = where ? t('sb.showing', { name, host: where.host }) : name;
  const bits: string[] = [];
  if (where?.http) bits.push(t('sb.notSecure'));
  if (f.service.enabled) {
    const mark = serviceMark(f);
    if (f.openFailed) bits.push(t('sb.couldntOpen'));
    else if (signingIn(f)) bits.push(t('sb.signIn'));
    else if (mark === 'crashed') bits.push(t('sb.crashedAsleep'));
    else if (mark === 'asleep') bits.push(t('sb.asleep'));
    else if (mark === 'stuck') bits.push(t('sb.notResponding'));
    else if (mark === 'failed') bits.push(t('sb.couldntLoad'));
    else if (mark === 'loading') bits.push(t('sb.loading'));
    if (!f.service.notifications) bits.push(t('sb.notificationsOff'));
  } else bits.push(t('sb.disabled'));
  if (f.runtime?.capturing) bits.push(t('sb.capturing'));
  if (f.service.muted) bits.push(t('sb.soundMuted'));
  else if (playingSound(f)) bits.push(f.muteAll ? t('sb.playingMuted') : t('sb.playing'));
  const n = unreadCount(f);
  if (n > 0) bits.push(unreadText(n, isAsleep(f), f.asleepSince));
  else if (hasAttention(f)) bits.push(t('sb.newActivity'));
  let text = [head, ...bits].join(' · ');
  if (f.service.enabled && f.index !== undefined && f.index < 9) text += ' · ' + `Ctrl+${f.index + 1}`;
  if (ownKey) text += ' · ' + comboText(ownKey);
  return text;
}

// The ids after moving `id` one place up or down among the visible ones (the hidden keep their places);
// null when it cannot move that way. Also gives the visible neighbour it passed.
export function moveOne(
  order: readonly string[],
  visible: ReadonlySet<string>,
  id: string,
  dir: -1 | 1,
): { order: string[]; other: string } | null {
  const shown = order.filter((o) => visible.has(o));
  const at = shown.indexOf(id);
  const to = at + dir;
  if (at < 0 || to < 0 || to >= shown.length) return null;
  const other = shown[to];
  const next = order.filter((o) => o !== id);
  const otherAt = next.indexOf(other);
  next.splice(dir > 0 ? otherAt + 1 : otherAt, 0, id);
  return { order: next, other };
}

// The ids after dropping `id` before `target` (after it when dropped on its lower half).
export function dropOrder(order: readonly string[], id: string, target: string, after: boolean): string[] | null {
  if (id === target || !order.includes(id) || !order.includes(target)) return null;
  const next = order.filter((o) => o !== id);
  const at = next.indexOf(target) + (after ? 1 : 0);
  next.splice(at, 0, id);
  return next.every((o, i) => o === order[i]) ? null : next;
}

// A copy's name: a trailing number is taken off when the base name is in use, then the first free number
// from 2 up is put after a space.
export function duplicateName(name: string, taken: readonly string[]): string {
  const names = new Set(taken.map((n) => n.toLowerCase()));
  const numbered = /^(.*\S)\s+\d+$/.exec(name);
  const base = numbered && names.has(numbered[1].toLowerCase()) ? numbered[1] : name;
  for (let n = 2; ; n++) {
    const candidate = `${base} ${n}`;
    if (!names.has(candidate.toLowerCase())) return candidate;
  }
}

// Inserts `copy` right after `original` in an order that lists the original; others stay as they are.
export function placeAfter(order: readonly string[], original: string, copy: string): string[] | null {
  const at = order.indexOf(original);
  if (at < 0) return null;
  const next = order.filter((o) => o !== copy);
  next.splice(next.indexOf(original) + 1, 0, copy);
  return next;
}

// The item that takes the focus of the list: the one last focused while it is shown, else the shown
// service, else the active one, else the first.
export function focusTarget(
  ids: readonly string[],
  lastFocused: string | null,
  shown: string | null,
  active: string | null,
): string | null {
  for (const id of [lastFocused, shown, active]) if (id && ids.includes(id)) return id;
  return ids[0] ?? null;
}

export interface Box {
  id: string;
  top: number;
  bottom: number;
  counts: boolean; // an enabled service with unread items or attention
}

export interface EdgeChip {
  n: number;
  unread: boolean; // false: the other hidden services (compact mode only)
  target: string; // the nearest such service
}

// The chips at one edge of a cut list: boxes in list order, the visible part from `top` to `bottom`.
export function edgeChips(
  boxes: readonly Box[],
  top: number,
  bottom: number,
  compact: boolean,
): { above: EdgeChip | null; below: EdgeChip | null } {
  const SLACK = 8;
  const above = boxes.filter((b) => b.top < top - SLACK);
  const below = boxes.filter((b) => b.bottom > bottom + SLACK);
  const chip = (hidden: Box[], nearestLast: boolean): EdgeChip | null => {
    const pick = (list: Box[]) => (nearestLast ? list[list.length - 1] : list[0]);
    const counting = hidden.filter((b) => b.counts);
    if (counting.length > 0) return { n: counting.length, unread: true, target: pick(counting).id };
    if (compact && hidden.length > 0) return { n: hidden.length, unread: false, target: pick(hidden).id };
    return null;
  };
  return { above: chip(above, true), below: chip(below, false) };
}

export interface QuietHours {
  from: number;
  to: number;
  days?: number;
}

export type Silence = { kind: 'dnd' } | { kind: 'pause'; until: number } | { kind: 'quiet'; until: number };

// Monday is bit 0.
function dayBit(date: Date): number {
  return 1 << ((date.getDay() + 6) % 7);
}

// Whether quiet hours hold at `at`, and when they end.
export function quietUntil(q: QuietHours | null | undefined, at: Date): number | null {
  if (!q || typeof q.from !== 'number' || typeof q.to !== 'number') return null;
  if (q.from >= 1440 || q.to >= 1440 || q.from < 0 || q.to < 0) return null;
  const days = typeof q.days === 'number' ? q.days : 127;
  const now = at.getHours() * 60 + at.getMinutes();
  const yesterday = new Date(at.getFullYear(), at.getMonth(), at.getDate() - 1);
  let holds: boolean;
  if (q.from <= q.to) holds = (days & dayBit(at)) !== 0 && q.from <= now && now < q.to;
  else holds = (now >= q.from && (days & dayBit(at)) !== 0) || (now < q.to && (days & dayBit(yesterday)) !== 0);
  if (!holds) return null;
  const end = new Date(at.getFullYear(), at.getMonth(), at.getDate(), Math.floor(q.to / 60), q.to % 60);
  if (end.getTime() <= at.getTime()) end.setDate(end.getDate() + 1);
  return end.getTime();
}

export function silenceNow(
  settings: Record<string, unknown> | undefined,
  at: number,
): Silence | null {
  if (!settings) return null;
  if (settings.dnd === true) return { kind: 'dnd' };
  if (typeof settings.dndUntil === 'number' && settings.dndUntil > at) return { kind: 'pause', until: settings.dndUntil };
  const until = quietUntil(settings.quietHours as QuietHours | null | undefined, new Date(at));
  return until === null ? null : { kind: 'quiet', until };
}
