// A service's own key: pressed keys read and checked exactly as the key map reads and checks its own, so a
// key recorded here is one the shortcut handler will match and never one an action or another service holds.
import { comboOfEvent, keyProblem, type KeyPress } from '../../shell/keyMap';
import type { Service, Settings } from '../../shell/types';
import { actionNames } from '../settings/shortcutsEditor';

const MODIFIERS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS']);

// A modifier alone, or a press inside text composition: recording waits for the next key.
export function waitsForKey(event: Pick<KeyboardEvent, 'key' | 'isComposing' | 'keyCode'>): boolean {
  return MODIFIERS.has(event.key) || event.isComposing || event.keyCode === 229;
}

export function pressedCombo(event: KeyPress): string {
  return comboOfEvent(event);
}

// The one sentence saying why `combo` can't be the key of service `serviceId`, or null: against every
// action's keys under the user's key map and the other services' own keys.
export function serviceKeyProblem(
  settings: Settings | undefined,
  services: readonly Pick<Service, 'id' | 'name' | 'key'>[],
  serviceId: string,
  combo: string,
): string | null {
  return keyProblem(settings, serviceId, combo, { actions: actionNames(), services });
}
