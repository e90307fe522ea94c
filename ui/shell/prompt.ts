// The permission prompt's words and the record its answer lands in, from the ask alone.
import { t } from './text';
import type { MediaAsk } from './types';

// Presses this soon after the prompt appears (or changes) are taken as meant for the page beneath.
export const GUARD_MS = 500;

export type Choice = 'allow' | 'once' | 'deny' | 'dismiss';

function flag(ask: MediaAsk, key: string): boolean {
  return ask[key] === true;
}

export function askTitle(ask: MediaAsk, serviceName: string): string {
  const who = flag(ask, 'once') ? String(ask.host ?? '') : serviceName;
  let key: string;
  if (flag(ask, 'location')) key = 'media.location';
  else if (flag(ask, 'screen')) key = 'media.screen';
  else if (flag(ask, 'camera') && flag(ask, 'mic')) key = 'media.both';
  else if (flag(ask, 'camera')) key = 'media.camera';
  else key = 'media.mic';
  return t(key, { who });
}

// The service field that keeps a standing answer to this kind of ask; none for an ask that holds for one page.
export function askSetting(ask: MediaAsk): 'location' | 'screen' | 'media' | null {
  if (flag(ask, 'once')) return null;
  if (flag(ask, 'location')) return 'location';
  if (flag(ask, 'screen')) return 'screen';
  return 'media';
}

export interface AskButton {
  choice: Choice;
  label: string;
}

export function askButtons(ask: MediaAsk): AskButton[] {
  const once = flag(ask, 'once');
  const buttons: AskButton[] = [{ choice: 'deny', label: t('media.deny') }];
  if (!once) buttons.push({ choice: 'once', label: t('media.onlyNow') });
  buttons.push({ choice: 'allow', label: once ? t('media.allowOnce') : t('media.allow') });
  return buttons;
}

// The devices the art shows, in a fixed order.
export function askDevices(ask: MediaAsk): ('camera' | 'mic' | 'screen' | 'location')[] {
  return (['camera', 'mic', 'screen', 'location'] as const).filter((k) => flag(ask, k));
}

// The next button Tab (or Shift+Tab) moves to, going round.
export function cycle(at: number, count: number, back: boolean): number {
  if (count <= 0) return -1;
  if (at < 0) return back ? count - 1 : 0;
  return (at + (back ? count - 1 : 1)) % count;
}
