// The few values the chrome keeps across restarts live in the page's local storage. A store that is missing,
// full or refuses access throws; the chrome then behaves as if nothing was stored.

export const STORAGE_KEYS = {
  theme: 'ombrix-theme',
  updateDismissed: 'ombrix-update-dismissed',
  lastWorkspace: 'ombrix-last-ws',
  firstHint: 'ombrix-first-hint',
  pickNudged: 'ombrix-pick-nudged',
  importBadges: 'ombrix-import-badges',
  recent: 'ombrix-recent',
  detailsNote: 'ombrix-details-note',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function pageStore(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: StorageKey, store: KeyValueStore | null = pageStore()): string | null {
  try {
    return store?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: StorageKey, value: string, store: KeyValueStore | null = pageStore()): void {
  try {
    store?.setItem(key, value);
  } catch {
    // Not remembering a preference is harmless; the next write tries again.
  }
}
