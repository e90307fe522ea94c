// What the sections of an open Settings panel share with its frame.
import { api } from '../../shell/api';
import { app } from '../../shell/stores.svelte';
import { pt } from '../../shell/text/preferences';

export const panel = $state({
  // The Memory list opens when a search or a link goes to a row inside it.
  expandMemory: false,
  trayMissing: false,
});

export function platform(): string {
  return app.s?.platform ?? 'windows';
}

// A panel text in the wording of the running platform.
export function tx(id: string, vars?: Record<string, string | number>): string {
  return pt(id, vars, platform());
}

export async function readTrayMissing(): Promise<void> {
  try {
    panel.trayMissing = (await api.trayMissing()) === true;
  } catch {
    // As if the desktop had a tray.
    panel.trayMissing = false;
  }
}
