// Once per start: custom websites that were never looked up get the brand mark their name or address names
// (or null when none does), so their icon stops being a bare letter. The pass runs once even when a brand file
// can't be had: the chrome calls it on every state change, and retrying there would fetch the file again with
// each badge or status.
import { api } from './api';
import { brands } from './brands';
import { refreshState } from './client';
import { app } from './stores.svelte';
import type { Brand, Service } from './types';

let done = false;

export async function brandPass(lookup: (name: string, url: string) => Promise<Brand | null> = brands.lookup): Promise<void> {
  if (done || !app.s) return;
  done = true;
  const waiting = app.s.services.filter((s) => s.recipeId === 'custom' && !s.icon && !('brand' in s && s.brand !== undefined));
  if (waiting.length === 0) return;
  const found = new Map<string, Brand | null>();
  for (const service of waiting) {
    try {
      found.set(service.id, await lookup(service.name, service.url));
    } catch {
      // Nothing is saved for the services left, so the next start tries them again.
      break;
    }
  }
  for (const [id, brand] of found) {
    const current = app.s?.services.find((s) => s.id === id);
    if (!current || current.icon || (current.brand !== undefined && current.brand !== null)) continue;
    // A plain copy of the chrome's reactive record.
    const record: Service = JSON.parse(JSON.stringify({ ...current, brand }));
    await api.updateService(record).catch(() => undefined);
  }
  await refreshState().catch(() => undefined);
}
