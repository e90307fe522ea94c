import { describe, expect, it } from 'vitest';
import { readStored, STORAGE_KEYS, writeStored, type KeyValueStore } from './storage';
import { applyStoredTheme, storedTheme } from './theme';

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => {
      data[key] = value;
    },
  };
}

const throwingStore: KeyValueStore = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError');
  },
};

describe('local storage', () => {
  it('keeps every key under the ombrix- prefix', () => {
    for (const key of Object.values(STORAGE_KEYS)) expect(key).toMatch(/^ombrix-[a-z-]+$/);
  });

  it('treats a throwing or missing store as empty and ignores failed writes', () => {
    expect(readStored(STORAGE_KEYS.recent, throwingStore)).toBeNull();
    expect(() => writeStored(STORAGE_KEYS.recent, '[]', throwingStore)).not.toThrow();
    expect(readStored(STORAGE_KEYS.recent, null)).toBeNull();
  });

  it('reads back what was written', () => {
    const store = memoryStore();
    writeStored(STORAGE_KEYS.lastWorkspace, 'w1', store);
    expect(readStored(STORAGE_KEYS.lastWorkspace, store)).toBe('w1');
    expect(store.data['ombrix-last-ws']).toBe('w1');
  });
});

describe('stored theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['', ''],
    ['system', ''],
    ['DARK', ''],
  ])('stored %j gives %j', (stored, theme) => {
    expect(storedTheme(memoryStore({ 'ombrix-theme': stored }))).toBe(theme);
  });

  it('applies a chosen theme before mount and leaves the system choice alone', () => {
    const root = { dataset: { theme: 'dark' } as DOMStringMap } as HTMLElement;
    applyStoredTheme(root, memoryStore({ 'ombrix-theme': 'light' }));
    expect(root.dataset.theme).toBe('light');
    applyStoredTheme(root, throwingStore);
    expect(root.dataset.theme).toBeUndefined();
  });
});
