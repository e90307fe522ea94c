// Which of do-not-disturb's modes the settings hold: read by the Settings panel and by the search of settings,
// which lives in the shell and must not pull the panel in.
import type { Settings } from './types';

export interface QuietHours {
  from: number;
  to: number;
  days?: number;
  [key: string]: unknown;
}

export type DndMode = 'on' | 'pause' | 'schedule' | 'off';

export function untilOf(settings: Settings): number | null {
  const until = settings.dndUntil;
  return typeof until === 'number' && Number.isFinite(until) ? until : null;
}

export function quietOf(settings: Settings): QuietHours | null {
  const q = settings.quietHours as QuietHours | null | undefined;
  return q && typeof q === 'object' && typeof q.from === 'number' && typeof q.to === 'number' ? q : null;
}

export function dndMode(settings: Settings, now = Date.now()): DndMode {
  if (settings.dnd === true) return 'on';
  const until = untilOf(settings);
  if (until !== null && until > now) return 'pause';
  if (quietOf(settings)) return 'schedule';
  return 'off';
}
