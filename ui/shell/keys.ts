// How a key combination reads on screen: "mod+shift+p" → "Ctrl+Shift+P".
import { boundCombo, keyLabel } from './keyMap';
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

// The palette's key under the user's key map (it cannot be switched off).
export function paletteKeyText(settings: Settings | undefined): string {
  return keyLabel(boundCombo(settings, DEFAULT_PALETTE_KEY) ?? DEFAULT_PALETTE_KEY);
}
