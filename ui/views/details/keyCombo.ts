// A pressed key turned into the combo the key map stores ("mod+shift+j"), and the checks a service's own key
// must pass.
import { comboText } from '../../shell/keys';
import type { Service } from '../../shell/types';
import { td } from './rules';

const MODIFIERS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS']);

export function isModifierOnly(event: Pick<KeyboardEvent, 'key'>): boolean {
  return MODIFIERS.has(event.key);
}

function keyName(event: Pick<KeyboardEvent, 'key' | 'code'>): string {
  const code = event.code ?? '';
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (/^F\d{1,2}$/.test(code)) return code.toLowerCase();
  const named: Record<string, string> = {
    Comma: ',',
    Equal: '=',
    Minus: '-',
    Backslash: '\\',
    BracketLeft: '[',
    BracketRight: ']',
    Backquote: 'backquote',
    Slash: '/',
  };
  return named[code] ?? event.key.toLowerCase();
}

export function comboOfEvent(event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): string {
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push('mod');
  if (event.altKey) parts.push('alt');
  if (event.shiftKey) parts.push('shift');
  parts.push(keyName(event));
  return parts.join('+');
}

const RESERVED = new Set([
  'mod+c', 'mod+v', 'mod+x', 'mod+a', 'mod+z', 'mod+shift+z', 'mod+y', 'mod+h', 'mod+m', 'mod+q', 'mod+w',
  'mod+ctrl+f', 'mod+r', 'mod+shift+r', 'mod+0', 'mod+=', 'mod+shift+=', 'mod+-', 'mod+[', 'mod+]', 'mod+shift+/',
  'mod+backquote', 'mod+f4', 'alt+f4', 'f1', 'f5', 'f6', 'shift+f6', 'shift+f10', 'f11', 'f12',
]);

const SHAPE = /^(?:mod\+)?(?:ctrl\+)?(?:alt\+)?(?:shift\+)?(?:[a-z0-9,=\-\\[\]]|backquote|f[1-9]|f1[0-2])$/;

// The one sentence saying why a service can't have `combo` as its own key, or null. The program's own key
// map is not consulted here.
export function serviceKeyProblem(combo: string, serviceId: string, services: readonly Service[]): string | null {
  const key = comboText(combo);
  const fKey = /^(?:shift\+)?f(?:[1-9]|1[0-2])$/.test(combo);
  if (!fKey && !/^(?:mod|ctrl|alt)\+/.test(combo)) return td('key.hold');
  if (!SHAPE.test(combo)) return td('key.bad', { key });
  if (RESERVED.has(combo)) return td('key.reserved', { key });
  const other = services.find((s) => s.id !== serviceId && s.key === combo);
  if (other) return td('key.taken', { key, name: other.name });
  return null;
}
