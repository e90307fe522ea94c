// The key map: every shortcut of the application is an action with default combinations; the user's
// `keyMap` rebinds some, `disabledKeys` switches some off and a service may carry a key of its own. Pressed
// combinations are mapped back to the default combination of their action, which is what the actions know.
import type { Service } from './types';

export type ActionId =
  | 'palette'
  | 'service'
  | 'cycle'
  | 'last'
  | 'workspace'
  | 'workspace-step'
  | 'add'
  | 'sidebar'
  | 'downloads'
  | 'settings'
  | 'details'
  | 'dnd'
  | 'mute'
  | 'unread'
  | 'lock'
  | 'find'
  | 'print'
  | 'zoom'
  | 'ui-zoom'
  | 'reload'
  | 'history'
  | 'fullscreen'
  | 'put-away'
  | 'quit';

const digits = (prefix: string, from: number) =>
  Array.from({ length: 10 - from }, (_, i) => `${prefix}${i + from}`);

// In table order: the first action holding a combination wins.
export const DEFAULT_KEY_MAP: readonly (readonly [ActionId, readonly string[]])[] = [
  ['palette', ['mod+shift+p']],
  ['service', digits('mod+', 1)],
  ['cycle', ['ctrl+tab', 'ctrl+shift+tab']],
  ['last', ['mod+`']],
  ['workspace', digits('mod+alt+', 0)],
  ['workspace-step', ['mod+alt+pagedown', 'mod+alt+pageup']],
  ['add', ['mod+shift+o']],
  ['sidebar', ['mod+shift+b']],
  ['downloads', ['mod+j']],
  ['settings', ['mod+,']],
  ['details', ['mod+i']],
  ['dnd', ['mod+shift+d']],
  ['mute', ['mod+shift+m']],
  ['unread', ['mod+shift+j']],
  ['lock', ['mod+shift+\\']],
  ['find', ['mod+f']],
  ['print', ['mod+p']],
  ['zoom', ['mod+=', 'mod+shift+=', 'mod+-', 'mod+0']],
  ['ui-zoom', ['mod+alt+=', 'mod+alt+-']],
  ['reload', ['mod+r']],
  ['history', ['mod+[', 'mod+]']],
  ['fullscreen', ['f11']],
  ['put-away', ['mod+w']],
  ['quit', ['mod+q']],
];

const DEFAULTS = new Map<ActionId, readonly string[]>(DEFAULT_KEY_MAP);
export const ACTION_IDS: readonly ActionId[] = DEFAULT_KEY_MAP.map(([id]) => id);

export const EDITABLE_KEY_IDS: readonly ActionId[] = [
  'service', 'palette', 'last', 'add', 'sidebar', 'downloads', 'settings', 'details', 'dnd', 'mute', 'unread',
  'lock', 'find', 'print',
];
const EDITABLE = new Set<string>(EDITABLE_KEY_IDS);

export const RESERVED_COMBOS: ReadonlySet<string> = new Set([
  'mod+c', 'mod+v', 'mod+x', 'mod+a', 'mod+z', 'mod+shift+z', 'mod+y', 'mod+h', 'mod+m', 'mod+q', 'mod+w',
  'mod+ctrl+f', 'mod+r', 'mod+shift+r', 'mod+0', 'mod+=', 'mod+shift+=', 'mod+-', 'mod+[', 'mod+]',
  'mod+shift+/', 'mod+`', 'mod+f4', 'alt+f4', 'f1', 'f5', 'f6', 'shift+f6', 'shift+f10', 'f11', 'f12',
]);

// The jump keys moved from Ctrl to Alt.
export const SERVICE_ON_ALT = 'alt+1';

export function defaultCombos(action: ActionId): readonly string[] {
  return DEFAULTS.get(action) ?? [];
}

export function isEditable(action: string): action is ActionId {
  return EDITABLE.has(action);
}

type KeySettings = { [key: string]: unknown } | undefined | null;

function mapOf(settings: KeySettings): Record<string, unknown> {
  const map = settings?.keyMap;
  return map && typeof map === 'object' && !Array.isArray(map) ? (map as Record<string, unknown>) : {};
}

// The user's value for an action; the state holds one combination, older files may hold a list.
export function keyMapEntry(settings: KeySettings, action: string): string | undefined {
  const value = mapOf(settings)[action];
  if (typeof value === 'string' && value) return value;
  if (Array.isArray(value)) return value.find((v): v is string => typeof v === 'string' && v !== '');
  return undefined;
}

export function disabledList(settings: KeySettings): string[] {
  const list = settings?.disabledKeys;
  return Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : [];
}

export function effectiveCombos(settings: KeySettings, action: ActionId): readonly string[] {
  const defaults = defaultCombos(action);
  if (!isEditable(action)) return defaults;
  const own = keyMapEntry(settings, action);
  if (own === undefined) return defaults;
  if (action === 'service') return own === SERVICE_ON_ALT ? defaults.map((c) => c.replace(/^mod\+/, 'alt+')) : defaults;
  return [own];
}

export function isDisabled(settings: KeySettings, action: ActionId): boolean {
  return action !== 'palette' && disabledList(settings).includes(action);
}

const DEFAULT_SET = new Set(DEFAULT_KEY_MAP.flatMap(([, combos]) => combos));

export function isDefaultCombo(combo: string): boolean {
  return DEFAULT_SET.has(combo);
}

type KeyedService = Pick<Service, 'id' | 'key'>;

// A pressed combination → "service:<id>", the default combination of its action, the combination itself
// (no shortcut: it passes through) or null (its action is off, or it was rebound away).
export function resolveCombo(settings: KeySettings, services: readonly KeyedService[], combo: string): string | null {
  const own = services.find((s) => s.key === combo);
  if (own) return `service:${own.id}`;
  for (const [action, defaults] of DEFAULT_KEY_MAP) {
    const at = effectiveCombos(settings, action).indexOf(combo);
    if (at < 0) continue;
    return isDisabled(settings, action) ? null : defaults[at] ?? defaults[0];
  }
  return DEFAULT_SET.has(combo) ? null : combo;
}

function actionOf(defaultCombo: string): ActionId | undefined {
  return DEFAULT_KEY_MAP.find(([, combos]) => combos.includes(defaultCombo))?.[0];
}

// The inverse, for labels: what the user presses for a default combination.
export function boundCombo(settings: KeySettings, defaultCombo: string): string | null {
  const action = actionOf(defaultCombo);
  if (!action) return defaultCombo;
  if (isDisabled(settings, action)) return null;
  const at = defaultCombos(action).indexOf(defaultCombo);
  const effective = effectiveCombos(settings, action);
  return effective[at] ?? effective[0] ?? null;
}

export function isRemapped(settings: KeySettings, defaultCombo: string): boolean {
  return boundCombo(settings, defaultCombo) !== defaultCombo;
}

const LABELS: Record<string, string> = {
  mod: 'Ctrl',
  ctrl: 'Ctrl',
  alt: 'Alt',
  shift: 'Shift',
  escape: 'Esc',
  tab: 'Tab',
  pageup: 'PgUp',
  pagedown: 'PgDn',
};

export function keyLabel(combo: string): string {
  // A "+" key itself would read as an empty part; combos never hold one, the map uses "=".
  return combo
    .split('+')
    .map((part) => LABELS[part] ?? part.toUpperCase())
    .join('+');
}

// The template ("Search (%)") with the bound key's display form, or empty when the action is off.
export function keyHint(settings: KeySettings, defaultCombo: string, template: string): string {
  const bound = boundCombo(settings, defaultCombo);
  return bound === null ? '' : template.replace('%', keyLabel(bound));
}

// What a keyboard event reports that `comboOfEvent` reads.
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey?: boolean;
  getModifierState?(key: string): boolean;
}

// The plain character of a physical key on a US layout, for telling an AltGr character from the key itself.
function plainOf(code: string): string | undefined {
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (code === 'Equal') return '=';
  if (code === 'Minus') return '-';
  return undefined;
}

const PHYSICAL: Record<string, string> = {
  BracketLeft: '[',
  BracketRight: ']',
  Comma: ',',
  Equal: '=',
  Minus: '-',
  NumpadAdd: '=',
  NumpadSubtract: '-',
  Numpad0: '0',
  Backslash: '\\',
  Backquote: '`',
};

function keyPart(press: KeyPress, modified: boolean): string {
  if (modified) {
    const { code } = press;
    if (/^Digit\d$/.test(code)) return code.slice(5);
    if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
    if (PHYSICAL[code]) return PHYSICAL[code];
  }
  if (press.key === ' ') return 'space';
  return press.key.toLowerCase();
}

// The combination of a key press. The physical key decides under modifiers, so that Ctrl+Z is Ctrl+Z on any
// layout; a character typed with AltGr (ISO level 3 on Linux, Ctrl+Alt on Windows) is that character and
// never a shortcut.
export function comboOfEvent(press: KeyPress): string {
  const altGraph = press.getModifierState?.('AltGraph') === true;
  const printable = [...press.key].length === 1;
  if (altGraph && printable) return press.key;
  if (press.ctrlKey && press.altKey) {
    const plain = plainOf(press.code);
    if (plain !== undefined && (altGraph || (printable && press.key !== plain))) return press.key;
  }
  const parts: string[] = [];
  if (press.ctrlKey) parts.push(press.key === 'Tab' ? 'ctrl' : 'mod');
  if (press.altKey) parts.push('alt');
  if (press.ctrlKey && !press.altKey && press.key === '?') return 'mod+shift+/';
  if (press.shiftKey) parts.push('shift');
  parts.push(keyPart(press, parts.length > 0));
  return parts.join('+');
}

const BARE = new Set(['control', 'shift', 'alt', 'meta', 'altgraph', 'os']);

// A press of a modifier alone ("mod+control", "shift").
export function isBareModifier(combo: string): boolean {
  return BARE.has(combo.split('+').at(-1) ?? '');
}

export interface KeyNames {
  actions: Partial<Record<ActionId, string>>;
  services: readonly Pick<Service, 'id' | 'name' | 'key'>[];
}

const SHAPE = /^(mod\+)?(ctrl\+)?(alt\+)?(shift\+)?([a-z0-9,=\-\\[\]`]|f(?:[1-9]|1[0-2]))$/;
const F_KEY = /^(shift\+)?f(?:[1-9]|1[0-2])$/;

export const KEY_PROBLEMS = {
  hold: 'Hold Ctrl or Alt with the key.',
  shape: '{key} can’t be used. Try a letter, a number or an F key.',
  reserved: '{key} is kept for the system or Ombrix.',
  taken: '{key} is already the key for {name}.',
} as const;

function say(text: string, key: string, name = ''): string {
  return text.replace('{key}', keyLabel(key)).replace('{name}', name);
}

// Why `combo` cannot be the key of `target` (an action or a service id), or null when it can.
export function keyProblem(settings: KeySettings, target: string, combo: string, names: KeyNames): string | null {
  const action = ACTION_IDS.includes(target as ActionId) ? (target as ActionId) : null;
  const ownFirst = action !== null && action !== 'service' && defaultCombos(action)[0] === combo;
  if (!ownFirst) {
    if (!/^(mod|ctrl|alt)\+/.test(combo) && !F_KEY.test(combo)) return say(KEY_PROBLEMS.hold, combo);
    if (!SHAPE.test(combo)) return say(KEY_PROBLEMS.shape, combo);
    if (RESERVED_COMBOS.has(combo)) return say(KEY_PROBLEMS.reserved, combo);
  }
  const changed: KeySettings = action
    ? { keyMap: { ...mapOf(settings), [action]: combo }, disabledKeys: settings?.disabledKeys }
    : settings;
  const candidates = action ? effectiveCombos(changed, action) : [combo];
  for (const other of ACTION_IDS) {
    if (other === action) continue;
    const shared = effectiveCombos(changed, other).find((c) => candidates.includes(c));
    // The key named is the one that collides (the Alt jump keys are nine).
    if (shared) return say(KEY_PROBLEMS.taken, shared, names.actions[other] ?? other);
  }
  for (const service of names.services) {
    if (service.id === target || !service.key) continue;
    if (candidates.includes(service.key)) return say(KEY_PROBLEMS.taken, service.key, service.name);
  }
  return null;
}

const NAVIGATION = ['arrowup', 'arrowdown', 'arrowleft', 'arrowright', 'pageup', 'pagedown', 'home', 'end'];
const REPEATING = new Set<string>([
  ...NAVIGATION.flatMap((k) => [k, `mod+${k}`, `mod+alt+${k}`, `mod+shift+${k}`]),
  'up', 'down', 'left', 'right', 'tab', 'enter', 'space', 'escape', 'backspace', 'delete',
  'mod+=', 'mod+shift+=', 'mod+-', 'mod+0', 'mod+alt+=', 'mod+alt+-',
  'ctrl+tab', 'ctrl+shift+tab', 'mod+g', 'mod+shift+g',
]);

// Whether a held key's repeats count for a (resolved) combination.
export function mayRepeat(combo: string): boolean {
  return REPEATING.has(combo);
}
