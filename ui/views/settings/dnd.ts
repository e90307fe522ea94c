// Do not disturb as the Notifications section shows it: the mode a settings record is in, the change a new
// mode makes, and the texts of the quiet-hours editor.
import { api, errorText, invokeCommand } from '../../shell/api';
import { saveSettings } from '../../shell/actions';
import { formatTime } from '../../shell/format';
import { app } from '../../shell/stores.svelte';
import { showToast, announce } from '../../shell/toasts';
import { dndMode, quietOf, untilOf, type DndMode, type QuietHours } from '../../shell/dndMode';
import type { Settings } from '../../shell/types';
import { pt } from '../../shell/text/preferences';

export type PauseKind = 'hour' | 'hours3' | 'morning' | 'tomorrow';
export const PAUSE_KINDS: readonly PauseKind[] = ['hour', 'hours3', 'morning', 'tomorrow'];

export { dndMode, quietOf, type DndMode, type QuietHours };

export const DEFAULT_QUIET: QuietHours = { from: 1320, to: 480 };
export const ALL_DAYS = 127;

// When a running pause ends (null when none runs).
export function pauseEnd(settings: Settings, now = Date.now()): number | null {
  const until = untilOf(settings);
  return settings.dnd !== true && until !== null && until > now ? until : null;
}

// The quiet hours last used, kept for this run when do-not-disturb is turned off.
export const rememberedQuiet = { v: null as QuietHours | null };

// The settings patch a mode makes, given the current record.
export function dndPatch(settings: Settings, mode: DndMode | PauseKind): Partial<Settings> {
  const patch: Partial<Settings> = { dnd: mode === 'on' };
  const current = quietOf(settings);
  if (mode === 'off') {
    if (current) rememberedQuiet.v = { ...current };
    patch.quietHours = null;
  } else if (mode === 'schedule') {
    patch.quietHours = { ...(current ?? rememberedQuiet.v ?? DEFAULT_QUIET) };
  }
  return patch;
}

export function isPauseKind(mode: string): mode is PauseKind {
  return (PAUSE_KINDS as readonly string[]).includes(mode);
}

export async function setDndMode(mode: DndMode | PauseKind, now = Date.now()): Promise<void> {
  const settings = app.s?.settings;
  if (!settings) return;
  const wasPaused = dndMode(settings, now) === 'pause';
  if (mode === 'pause') return;
  if (!(await saveSettings(dndPatch(settings, mode)))) return;
  const kind = isPauseKind(mode) ? mode : wasPaused && mode !== 'on' ? null : undefined;
  if (kind === undefined) return;
  try {
    // Without a kind the pause ends.
    const answer = kind === null ? await invokeCommand('pause_notifications', {}) : await api.pauseNotifications(kind);
    // The answer is the whole settings record; only its pause end is taken over.
    const record = answer && typeof answer === 'object' ? (answer as Settings) : null;
    const until = record && typeof record.dndUntil === 'number' ? record.dndUntil : null;
    if (app.s) app.s.settings = { ...app.s.settings, dndUntil: until };
    announce(until !== null ? pt('notif.pausedUntil', { time: formatTime(until) }) : pt('notif.backOn'));
  } catch (failure) {
    showToast(pt('fail.line', { what: pt('notif.pauseFailed'), error: errorText(failure) }));
  }
}

// "HH:MM" of minutes after midnight.
export function timeText(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}`;
}

// Minutes after midnight of a typed time; null for anything that isn't two whole numbers of a real time.
export function parseTime(text: string): number | null {
  const parts = text.split(':');
  if (parts.length !== 2 || !parts.every((p) => /^\d{1,2}$/.test(p.trim()))) return null;
  const [h, m] = parts.map((p) => Number(p.trim()));
  if (h > 23 || m > 59) return null;
  return h * 60 + m;
}

export function daysOf(q: QuietHours): number {
  return typeof q.days === 'number' ? q.days & ALL_DAYS : ALL_DAYS;
}

// The days after a toggle of one day (bit 0 Monday); null when it would leave no day.
export function toggleDay(days: number, day: number): number | null {
  const next = days ^ (1 << day);
  return next === 0 ? null : next;
}

export function betweenText(q: QuietHours): string {
  if (q.from === q.to) return pt('quiet.sameTimes');
  if (q.from > q.to) return pt('quiet.pastMidnight');
  return '';
}

export function daysText(q: QuietHours): string {
  const least = pt('quiet.atLeastOneDay');
  return q.from > q.to ? `${pt('quiet.nightBelongs')} ${least}` : least;
}
