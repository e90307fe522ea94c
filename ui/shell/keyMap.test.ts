import { describe, expect, it } from 'vitest';
import {
  boundCombo,
  comboOfEvent,
  effectiveCombos,
  isDisabled,
  isRemapped,
  keyHint,
  keyLabel,
  keyProblem,
  mayRepeat,
  resolveCombo,
  type KeyPress,
} from './keyMap';

function press(key: string, code: string, mods: string[] = [], altGraph = false): KeyPress {
  return {
    key,
    code,
    ctrlKey: mods.includes('ctrl'),
    altKey: mods.includes('alt'),
    shiftKey: mods.includes('shift'),
    metaKey: mods.includes('meta'),
    getModifierState: (name: string) => name === 'AltGraph' && altGraph,
  };
}

describe('comboOfEvent', () => {
  it.each([
    ['Ctrl+Shift+P', press('P', 'KeyP', ['ctrl', 'shift']), 'mod+shift+p'],
    ['Ctrl+Tab', press('Tab', 'Tab', ['ctrl']), 'ctrl+tab'],
    ['Ctrl+Shift+Tab', press('Tab', 'Tab', ['ctrl', 'shift']), 'ctrl+shift+tab'],
    ['Ctrl+Z on a German layout (the key under Y)', press('z', 'KeyY', ['ctrl']), 'mod+y'],
    ['Ctrl+3', press('3', 'Digit3', ['ctrl']), 'mod+3'],
    ['Alt+3', press('3', 'Digit3', ['alt']), 'alt+3'],
    ['Ctrl+Alt+3 on a US layout', press('3', 'Digit3', ['ctrl', 'alt']), 'mod+alt+3'],
    ['Ctrl+Alt+PageDown', press('PageDown', 'PageDown', ['ctrl', 'alt']), 'mod+alt+pagedown'],
    ['Ctrl+NumpadAdd', press('+', 'NumpadAdd', ['ctrl']), 'mod+='],
    ['Ctrl+NumpadSubtract', press('-', 'NumpadSubtract', ['ctrl']), 'mod+-'],
    ['Ctrl+Numpad0', press('0', 'Numpad0', ['ctrl']), 'mod+0'],
    ['Ctrl+Shift+= (a plus)', press('+', 'Equal', ['ctrl', 'shift']), 'mod+shift+='],
    ['Ctrl+comma', press(',', 'Comma', ['ctrl']), 'mod+,'],
    ['Ctrl+backquote', press('`', 'Backquote', ['ctrl']), 'mod+`'],
    ['Ctrl+Shift+backslash', press('|', 'Backslash', ['ctrl', 'shift']), 'mod+shift+\\'],
    ['Ctrl+[ ', press('[', 'BracketLeft', ['ctrl']), 'mod+['],
    ['Ctrl+? (Shift+/)', press('?', 'Slash', ['ctrl', 'shift']), 'mod+shift+/'],
    ['Ctrl+? on a layout with ? elsewhere', press('?', 'Minus', ['ctrl', 'shift']), 'mod+shift+/'],
    ['Escape', press('Escape', 'Escape'), 'escape'],
    ['F11', press('F11', 'F11'), 'f11'],
    ['Shift+F6', press('F6', 'F6', ['shift']), 'shift+f6'],
    ['Arrow down', press('ArrowDown', 'ArrowDown'), 'arrowdown'],
    ['a plain letter', press('k', 'KeyK'), 'k'],
    ['the Windows key is ignored', press('k', 'KeyK', ['ctrl', 'meta']), 'mod+k'],
  ])('%s', (_name, event, combo) => {
    expect(comboOfEvent(event)).toBe(combo);
  });

  it.each([
    ['AltGr+7 on Windows (German): Ctrl and Alt with "{"', press('{', 'Digit7', ['ctrl', 'alt']), '{'],
    ['AltGr+7 reported as AltGraph', press('{', 'Digit7', ['ctrl', 'alt'], true), '{'],
    ['AltGr+Q on Linux: the level-3 character', press('@', 'KeyQ', [], true), '@'],
    ['AltGr+0 on Windows (German)', press('}', 'Digit0', ['ctrl', 'alt']), '}'],
    ['AltGr+ß: a backslash', press('\\', 'Minus', ['ctrl', 'alt']), '\\'],
  ])('an AltGr character is itself and never a shortcut: %s', (_name, event, combo) => {
    const result = comboOfEvent(event);
    expect(result).toBe(combo);
    expect(resolveCombo({}, [], result)).toBe(combo);
  });
});

const alt = { keyMap: { service: 'alt+1' } };

describe('effectiveCombos and isDisabled', () => {
  it.each([
    ['palette rebound', { keyMap: { palette: 'mod+k' } }, 'palette', ['mod+k']],
    ['service on Alt', alt, 'service', ['alt+1', 'alt+2', 'alt+3', 'alt+4', 'alt+5', 'alt+6', 'alt+7', 'alt+8', 'alt+9']],
    ['service with another value keeps Ctrl', { keyMap: { service: 'mod+shift+1' } }, 'service', ['mod+1', 'mod+2', 'mod+3', 'mod+4', 'mod+5', 'mod+6', 'mod+7', 'mod+8', 'mod+9']],
    ['a fixed action ignores an entry', { keyMap: { reload: 'mod+e' } }, 'reload', ['mod+r']],
    ['no settings', undefined, 'find', ['mod+f']],
  ] as const)('%s', (_name, settings, action, combos) => {
    expect(effectiveCombos(settings, action)).toEqual(combos);
  });

  it('never switches the palette off', () => {
    const settings = { disabledKeys: ['palette', 'find'] };
    expect(isDisabled(settings, 'palette')).toBe(false);
    expect(isDisabled(settings, 'find')).toBe(true);
  });
});

describe('resolveCombo', () => {
  const services = [
    { id: 'k', key: 'mod+k' },
    { id: 'x', key: undefined },
  ];
  it.each([
    ['palette on mod+k: mod+k opens it', { keyMap: { palette: 'mod+k' } }, [], 'mod+k', 'mod+shift+p'],
    ['palette on mod+k: the old key does nothing', { keyMap: { palette: 'mod+k' } }, [], 'mod+shift+p', null],
    ['palette switched off still works', { disabledKeys: ['palette'] }, [], 'mod+shift+p', 'mod+shift+p'],
    ['service on Alt: Alt+3 is the third', alt, [], 'alt+3', 'mod+3'],
    ['service on Alt: Ctrl+3 does nothing', alt, [], 'mod+3', null],
    ['service with another value: Ctrl+3 works', { keyMap: { service: 'mod+shift+1' } }, [], 'mod+3', 'mod+3'],
    ['a service keyed mod+k beats the key map', { keyMap: { palette: 'mod+k' } }, services, 'mod+k', 'service:k'],
    ['a disabled action', { disabledKeys: ['find'] }, [], 'mod+f', null],
    ['a key that is no shortcut passes', {}, [], 'escape', 'escape'],
    ['f6 passes', {}, [], 'f6', 'f6'],
    ['zoom keeps its place', {}, [], 'mod+-', 'mod+-'],
    ['find on mod+e', { keyMap: { find: 'mod+e' } }, [], 'mod+e', 'mod+f'],
  ] as const)('%s', (_name, settings, list, combo, result) => {
    expect(resolveCombo(settings, list, combo)).toBe(result);
  });
});

describe('boundCombo, isRemapped, keyHint, keyLabel', () => {
  it.each([
    [{ keyMap: { palette: 'mod+k' } }, 'mod+shift+p', 'mod+k', true],
    [alt, 'mod+4', 'alt+4', true],
    [{}, 'mod+4', 'mod+4', false],
    [{ disabledKeys: ['downloads'] }, 'mod+j', null, true],
    [{}, 'escape', 'escape', false],
  ] as const)('%j %s → %s', (settings, combo, bound, remapped) => {
    expect(boundCombo(settings, combo)).toBe(bound);
    expect(isRemapped(settings, combo)).toBe(remapped);
  });

  it.each([
    ['mod+shift+p', 'Ctrl+Shift+P'],
    ['ctrl+shift+tab', 'Ctrl+Shift+Tab'],
    ['mod+alt+pagedown', 'Ctrl+Alt+PgDn'],
    ['mod+alt+pageup', 'Ctrl+Alt+PgUp'],
    ['escape', 'Esc'],
    ['mod+,', 'Ctrl+,'],
    ['f11', 'F11'],
    ['alt+1', 'Alt+1'],
  ])('%s reads %s', (combo, label) => {
    expect(keyLabel(combo)).toBe(label);
  });

  it('fills the hint or leaves it empty when the action is off', () => {
    expect(keyHint({ keyMap: { downloads: 'mod+e' } }, 'mod+j', 'Downloads (%)')).toBe('Downloads (Ctrl+E)');
    expect(keyHint({ disabledKeys: ['downloads'] }, 'mod+j', 'Downloads (%)')).toBe('');
  });
});

describe('keyProblem', () => {
  const names = {
    actions: { downloads: 'Downloads', find: 'Find in page', unread: 'Next service with unread', palette: 'Command palette' },
    services: [
      { id: 'slack', name: 'Slack', key: 'mod+shift+j' },
      { id: 'mail', name: 'Mail', key: 'alt+5' },
      { id: 'team', name: 'Team chat', key: 'mod+shift+k' },
    ],
  };
  it.each([
    ['find → mod+c is reserved', {}, 'find', 'mod+c', 'Ctrl+C is kept for the system or Ombrix.'],
    ['find → k needs a modifier', {}, 'find', 'k', 'Hold Ctrl or Alt with the key.'],
    ['find → mod+j is Downloads’', {}, 'find', 'mod+j', 'Ctrl+J is already the key for Downloads.'],
    ['find → mod+f (its default) is fine', {}, 'find', 'mod+f', null],
    ['find → shift+k needs Ctrl or Alt', {}, 'find', 'shift+k', 'Hold Ctrl or Alt with the key.'],
    ['find → mod+arrowdown has no usable key', {}, 'find', 'mod+arrowdown', 'Ctrl+ARROWDOWN can’t be used. Try a letter, a number or an F key.'],
    ['find → f13 has no usable key', {}, 'find', 'f13', 'Hold Ctrl or Alt with the key.'],
    ['find → shift+f3 is fine', {}, 'find', 'shift+f3', null],
    ['find → mod+shift+k is a service’s key', {}, 'find', 'mod+shift+k', 'Ctrl+Shift+K is already the key for Team chat.'],
    ['find → the palette’s moved-away key is free', { keyMap: { palette: 'mod+k' } }, 'find', 'mod+shift+p', null],
    ['find → the palette’s new key is taken', { keyMap: { palette: 'mod+k' } }, 'find', 'mod+k', 'Ctrl+K is already the key for Command palette.'],
    ['service on Alt collides with a service’s Alt+5', {}, 'service', 'alt+1', 'Alt+5 is already the key for Mail.'],
    ['a service key on a default action key', {}, 'mail', 'mod+j', 'Ctrl+J is already the key for Downloads.'],
    ['a service key on another service’s key', {}, 'mail', 'mod+shift+k', 'Ctrl+Shift+K is already the key for Team chat.'],
    ['a service key that is its own', {}, 'slack', 'mod+shift+j', 'Ctrl+Shift+J is already the key for Next service with unread.'],
    ['unread back to its default beside the service', {}, 'unread', 'mod+shift+j', 'Ctrl+Shift+J is already the key for Slack.'],
  ] as const)('%s', (_name, settings, target, combo, message) => {
    expect(keyProblem(settings, target, combo, names)).toBe(message);
  });
});

describe('mayRepeat', () => {
  it.each([
    ['arrowdown', true],
    ['mod+=', true],
    ['ctrl+tab', true],
    ['mod+g', true],
    ['mod+shift+p', false],
    ['mod+j', false],
    ['f6', false],
  ])('%s → %s', (combo, repeats) => {
    expect(mayRepeat(combo)).toBe(repeats);
  });
});
