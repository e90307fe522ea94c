// How a key combination reads on screen: "mod+shift+p" → "Ctrl+Shift+P".
import type { Settings } from './types';

export const DEFAULT_PALETTE_KEY = 'mod+shift+p';

const NAMES: Record<string, string> = { mod: 'Ctrl', ctrl: 'Ctrl', shift: 'Shift', alt: 'Alt', meta: 'Win' };

export function comboText(combo: string): string {
  return combo
    .split('+')
    .filter(Boolean)
    .map((part) => NAMES[part.toLowerCase()] ?? (part.length === 1 ? part.toUpperCase() : part[0].toUpperCase() + part.slice(1)))
    .join('+');
}

// The palette's first key under the user's key map.
export function paletteKeyText(settings: Settings | undefined): string {
  const map = settings?.keyMap as Record<string, unknown> | undefined;
  const own = map?.palette;
  const first = Array.isArray(own) ? own.find((c): c is string => typeof c === 'string') : typeof own === 'string' ? own : undefined;
  return comboText(first ?? DEFAULT_PALETTE_KEY);
}
