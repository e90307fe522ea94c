import type { Component } from 'svelte';

// The four panels ship as chunks of their own and are fetched on first use.
export type PanelName = 'settings' | 'add' | 'details' | 'downloads';

export const PANEL_NAMES: readonly PanelName[] = ['settings', 'add', 'details', 'downloads'];

export type PanelComponent = Component<any>;
export type PanelLoader = () => Promise<{ default: PanelComponent }>;

export interface Panels {
  load(name: PanelName): Promise<PanelComponent>;
  // Starts loading without waiting and without reporting a failure; a later load reports it.
  warm(name: PanelName): void;
  warmAll(): void;
}

export function createPanels(loaders: Record<PanelName, PanelLoader>): Panels {
  const loading = new Map<PanelName, Promise<PanelComponent>>();

  function load(name: PanelName): Promise<PanelComponent> {
    const known = loading.get(name);
    if (known) return known;
    const pending = loaders[name]().then((module) => module.default);
    loading.set(name, pending);
    // A failed fetch (a flaky moment of the asset server) must not shut the panel out for the page's life.
    pending.catch(() => {
      if (loading.get(name) === pending) loading.delete(name);
    });
    return pending;
  }

  function warm(name: PanelName): void {
    load(name).catch(() => undefined);
  }

  return {
    load,
    warm,
    warmAll() {
      for (const name of PANEL_NAMES) warm(name);
    },
  };
}

export function isPanelName(value: string | undefined): value is PanelName {
  return value !== undefined && (PANEL_NAMES as readonly string[]).includes(value);
}

// The panels' code opens views itself, so the loaders live in the entry, above everything, which hands them in
// before the chrome mounts.
const provided: Partial<Record<PanelName, PanelLoader>> = {};

export function providePanels(loaders: Record<PanelName, PanelLoader>): void {
  Object.assign(provided, loaders);
}

export const panels = createPanels(
  Object.fromEntries(
    PANEL_NAMES.map((name) => [name, () => provided[name]?.() ?? Promise.reject(new Error(`no loader for the ${name} panel`))]),
  ) as Record<PanelName, PanelLoader>,
);
