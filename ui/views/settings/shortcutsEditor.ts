// The shortcuts editor's rules that need no page: its rows, the keys each row shows, the check of a new key and
// what storing or resetting writes into the settings.
import {
  defaultCombos,
  disabledList,
  EDITABLE_KEY_IDS,
  effectiveCombos,
  isEditable,
  keyLabel,
  keyMapEntry,
  keyProblem,
  SERVICE_ON_ALT,
  type ActionId,
} from '../../shell/keyMap';
import { kt } from '../../shell/text/keys';
import type { Service, Settings } from '../../shell/types';

export type Mark = 'page' | 'call' | null;

export interface EditorRow {
  label: string; // text id
  keys: readonly string[]; // shown when the action has none of its own (rows without an action)
  action: ActionId | null;
  mark: Mark;
  hold?: boolean;
}

export const EDITOR_ROWS: readonly EditorRow[] = [
  { label: 'keys.jump', keys: ['mod+1…9'], action: 'service', mark: null },
  { label: 'keys.hold', keys: ['mod'], action: null, mark: null, hold: true },
  { label: 'keys.cycle', keys: ['ctrl+tab', 'ctrl+shift+tab'], action: 'cycle', mark: null },
  { label: 'keys.last', keys: ['mod+`'], action: 'last', mark: 'page' },
  { label: 'keys.ws', keys: ['mod+alt+1…9'], action: 'workspace', mark: null },
  { label: 'keys.wsStep', keys: ['mod+alt+pagedown', 'mod+alt+pageup'], action: 'workspace-step', mark: null },
  { label: 'keys.palette', keys: ['mod+shift+p'], action: 'palette', mark: null },
  { label: 'keys.add', keys: ['mod+shift+o'], action: 'add', mark: 'page' },
  { label: 'keys.sidebar', keys: ['mod+shift+b'], action: 'sidebar', mark: 'page' },
  { label: 'keys.downloads', keys: ['mod+j'], action: 'downloads', mark: null },
  { label: 'keys.settings', keys: ['mod+,'], action: 'settings', mark: null },
  { label: 'keys.details', keys: ['mod+i'], action: 'details', mark: null },
  { label: 'keys.dnd', keys: ['mod+shift+d'], action: 'dnd', mark: 'call' },
  { label: 'keys.mute', keys: ['mod+shift+m'], action: 'mute', mark: 'call' },
  { label: 'keys.unread', keys: ['mod+shift+j'], action: 'unread', mark: 'page' },
  { label: 'keys.lock', keys: ['mod+shift+\\'], action: 'lock', mark: 'page' },
  { label: 'keys.move', keys: ['alt+↑', 'alt+↓'], action: null, mark: null },
  { label: 'keys.find', keys: ['mod+f'], action: 'find', mark: null },
  { label: 'keys.print', keys: ['mod+p'], action: 'print', mark: null },
  { label: 'keys.zoom', keys: ['mod+=', 'mod+-', 'mod+0'], action: 'zoom', mark: null },
  { label: 'keys.uiZoom', keys: ['mod+alt+=', 'mod+alt+-'], action: 'ui-zoom', mark: null },
  { label: 'keys.reload', keys: ['mod+r', 'f5'], action: 'reload', mark: null },
  { label: 'keys.history', keys: ['mod+[', 'mod+]'], action: 'history', mark: null },
  { label: 'keys.part', keys: ['f6', 'shift+f6'], action: null, mark: null },
  { label: 'keys.close', keys: ['escape'], action: null, mark: null },
  { label: 'keys.full', keys: ['f11'], action: 'fullscreen', mark: null },
  { label: 'keys.away', keys: ['mod+w'], action: 'put-away', mark: null },
  { label: 'keys.quit', keys: ['mod+q'], action: 'quit', mark: 'page' },
  { label: 'keys.help', keys: ['f1', 'mod+shift+/'], action: null, mark: null },
];

type KeySettings = Pick<Settings, 'keyMap' | 'disabledKeys'> | Settings | undefined;

export function actionNames(): Partial<Record<ActionId, string>> {
  const names: Partial<Record<ActionId, string>> = {};
  for (const row of EDITOR_ROWS) if (row.action) names[row.action] = kt(row.label);
  return names;
}

// A combination as shown here: "…9" ranges are kept, arrows stay arrows.
export function showCombo(combo: string): string {
  const range = combo.endsWith('…9');
  const base = range ? combo.slice(0, -2) : combo;
  return keyLabel(base) + (range ? '…9' : '');
}

// The keys a row shows: an editable action's own keys, the fixed ones otherwise.
export function rowKeys(settings: KeySettings, row: EditorRow): string[] {
  if (row.action === 'service') {
    const first = effectiveCombos(settings, 'service')[0] ?? 'mod+1';
    return [`${first.replace(/1$/, '1…9')}`];
  }
  if (row.action && isEditable(row.action)) return [...effectiveCombos(settings, row.action)];
  return [...row.keys];
}

export function keysText(keys: readonly string[]): string {
  return keys.length ? keys.map(showCombo).join(', ') : kt('keys.unset');
}

// The default keys of an action as shown ("Ctrl+1…9" for the jump keys).
export function defaultKeysText(action: ActionId): string {
  if (action === 'service') return showCombo('mod+1…9');
  return keysText(defaultCombos(action));
}

export function keyProblemFor(settings: KeySettings, services: readonly Pick<Service, 'id' | 'name' | 'key'>[], action: ActionId, combo: string): string | null {
  return keyProblem(settings, action, combo, { actions: actionNames(), services });
}

export interface KeyFields {
  keyMap: Record<string, string>;
  disabledKeys: string[];
}

function plainMap(settings: KeySettings): Record<string, string> {
  const map: Record<string, string> = {};
  for (const id of EDITABLE_KEY_IDS) {
    const own = keyMapEntry(settings, id);
    if (own !== undefined) map[id] = own;
  }
  return map;
}

// The two fields after `combo` became the key of `action`: the default is never stored, and a key given
// anew switches the action back on.
export function storedWith(settings: KeySettings, action: ActionId, combo: string | null): KeyFields {
  const keyMap = { ...plainMap(settings), ...otherEntries(settings) };
  if (combo && combo !== defaultCombos(action)[0]) keyMap[action] = combo;
  else delete keyMap[action];
  return { keyMap, disabledKeys: disabledList(settings).filter((id) => id !== action) };
}

// Entries the editor does not know are kept as they are.
function otherEntries(settings: KeySettings): Record<string, string> {
  const map = settings?.keyMap;
  const out: Record<string, string> = {};
  if (map && typeof map === 'object')
    for (const [id, value] of Object.entries(map as Record<string, unknown>))
      if (!isEditable(id) && typeof value === 'string') out[id] = value;
  return out;
}

export function switchedWith(settings: KeySettings, action: ActionId, on: boolean): string[] {
  const list = disabledList(settings);
  if (on) return list.filter((id) => id !== action);
  return list.includes(action) ? list : [...list, action];
}

// The first problem in putting every key back, or null.
export function resetAllProblem(services: readonly Pick<Service, 'id' | 'name' | 'key'>[]): string | null {
  const clean = { keyMap: {}, disabledKeys: [] };
  for (const id of EDITABLE_KEY_IDS) {
    const problem = keyProblemFor(clean, services, id, defaultCombos(id)[0]);
    if (problem) return problem;
  }
  return null;
}

export function hasChanges(settings: KeySettings): boolean {
  return Object.keys(plainMap(settings)).length > 0 || disabledList(settings).length > 0;
}

export function jumpOnAlt(settings: KeySettings): boolean {
  return keyMapEntry(settings, 'service') === SERVICE_ON_ALT;
}
