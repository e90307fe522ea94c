import { withShown } from './derived';
import { app, leftScreenAt, recentServices } from './stores.svelte';
import { readStored, STORAGE_KEYS, writeStored } from './storage';
import { parseRecent } from './derived';

export function loadRecent(): void {
  recentServices.ids = parseRecent(readStored(STORAGE_KEYS.recent));
}

// Runs whenever the card's service changes.
export function noteShown(id: string, now = Date.now()): void {
  const before = recentServices.ids[0];
  if (before && before !== id) leftScreenAt[before] = now;
  const existing = new Set(app.s?.services.map((s) => s.id) ?? []);
  existing.add(id);
  recentServices.ids = withShown(recentServices.ids, id, existing);
  writeStored(STORAGE_KEYS.recent, JSON.stringify(recentServices.ids));
}
