import { readStored, STORAGE_KEYS, type KeyValueStore } from './storage';

export type StoredTheme = 'light' | 'dark' | '';

// Anything but an explicit light or dark choice means "follow the system".
export function storedTheme(store?: KeyValueStore | null): StoredTheme {
  const value = readStored(STORAGE_KEYS.theme, store);
  return value === 'light' || value === 'dark' ? value : '';
}

// Runs before the chrome mounts, so that a page whose user chose a theme never flashes the other one.
export function applyStoredTheme(root: HTMLElement, store?: KeyValueStore | null): void {
  const theme = storedTheme(store);
  if (theme) root.dataset.theme = theme;
  else delete root.dataset.theme;
}
