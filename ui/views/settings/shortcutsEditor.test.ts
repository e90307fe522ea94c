import { describe, expect, it } from 'vitest';
import {
  EDITOR_ROWS,
  hasChanges,
  keyProblemFor,
  keysText,
  resetAllProblem,
  rowKeys,
  storedWith,
  switchedWith,
} from './shortcutsEditor';

const row = (label: string) => EDITOR_ROWS.find((r) => r.label === label)!;
const slack = { id: 'slack', name: 'Slack', key: 'mod+shift+j' };

describe('the keys a row shows', () => {
  it.each([
    ['jump keys by default', {}, 'keys.jump', 'Ctrl+1…9'],
    ['jump keys on Alt', { keyMap: { service: 'alt+1' } }, 'keys.jump', 'Alt+1…9'],
    ['find moved', { keyMap: { find: 'mod+e' } }, 'keys.find', 'Ctrl+E'],
    ['reload with F5', {}, 'keys.reload', 'Ctrl+R, F5'],
    ['workspaces', {}, 'keys.ws', 'Ctrl+Alt+1…9'],
    ['next workspace', {}, 'keys.wsStep', 'Ctrl+Alt+PgDn, Ctrl+Alt+PgUp'],
    ['close', {}, 'keys.close', 'Esc'],
    ['moving a service', {}, 'keys.move', 'Alt+↑, Alt+↓'],
  ])('%s', (_name, settings, label, text) => {
    expect(keysText(rowKeys(settings, row(label)))).toBe(text);
  });
});

describe('storing a key', () => {
  it.each([
    ['Ctrl+P recorded for print removes its entry', { keyMap: { print: 'mod+e' } }, 'print', 'mod+p', { keyMap: {}, disabledKeys: [] }],
    ['a new key is stored and switches the action on', { disabledKeys: ['dnd', 'find'] }, 'find', 'mod+e', { keyMap: { find: 'mod+e' }, disabledKeys: ['dnd'] }],
    ['the Alt jump keys', {}, 'service', 'alt+1', { keyMap: { service: 'alt+1' }, disabledKeys: [] }],
    ['the Ctrl jump keys remove the entry', { keyMap: { service: 'alt+1', find: 'mod+e' } }, 'service', 'mod+1', { keyMap: { find: 'mod+e' }, disabledKeys: [] }],
    ['a reset removes the entry', { keyMap: { add: 'mod+shift+n' } }, 'add', null, { keyMap: {}, disabledKeys: [] }],
  ] as const)('%s', (_name, settings, action, combo, fields) => {
    expect(storedWith(settings, action, combo)).toEqual(fields);
  });

  it('keeps the order of switched-off actions and appends', () => {
    expect(switchedWith({ disabledKeys: ['mute', 'find'] }, 'dnd', false)).toEqual(['mute', 'find', 'dnd']);
    expect(switchedWith({ disabledKeys: ['mute', 'find'] }, 'mute', true)).toEqual(['find']);
  });

  it('knows when there is anything to reset', () => {
    expect([hasChanges({}), hasChanges({ keyMap: { find: 'mod+e' } }), hasChanges({ disabledKeys: ['mute'] })]).toEqual([false, true, true]);
  });
});

describe('checking a key', () => {
  it.each([
    ['find on Ctrl+J names Downloads', 'find', 'mod+j', 'Ctrl+J is already the key for Downloads.'],
    ['find on K asks for Ctrl or Alt', 'find', 'k', 'Hold Ctrl or Alt with the key.'],
    ['find on Ctrl+C is reserved', 'find', 'mod+c', 'Ctrl+C is kept for the system or Ombrix.'],
    ['find back on Ctrl+F is fine', 'find', 'mod+f', null],
    ['the palette on Ctrl+K is fine', 'palette', 'mod+k', null],
  ] as const)('%s', (_name, action, combo, message) => {
    expect(keyProblemFor({}, [], action, combo)).toBe(message);
  });

  it('refuses "Reset all keys" while a service holds a default key, naming it', () => {
    expect(resetAllProblem([slack])).toBe('Ctrl+Shift+J is already the key for Slack.');
    expect(resetAllProblem([{ ...slack, key: 'mod+shift+k' }])).toBeNull();
  });

  it('refuses resetting one key onto a service’s key', () => {
    const settings = { keyMap: { unread: 'mod+e' } };
    expect(keyProblemFor(storedWith(settings, 'unread', null), [slack], 'unread', 'mod+shift+j')).toBe(
      'Ctrl+Shift+J is already the key for Slack.',
    );
  });
});
