import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppState, Brand, Service } from './types';

function svc(id: string, name: string): Service {
  return {
    id, recipeId: 'custom', name, url: `https://${id}.example.com/`, workspaceIds: [], enabled: true,
    notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false,
  };
}

// A fresh module each case: the pass remembers that it ran.
async function freshPass(state: AppState) {
  vi.resetModules();
  const invoked: string[] = [];
  vi.stubGlobal('window', {
    __OMBRIX_HOST__: {
      invoke: async (name: string) => {
        invoked.push(name);
        return name === 'get_state' ? structuredClone(state) : null;
      },
      listen: async () => () => undefined,
    },
  });
  const { app } = await import('./stores.svelte');
  app.s = state;
  const { brandPass } = await import('./brandPass');
  return { brandPass, invoked };
}

const state = (): AppState => ({
  services: [svc('teamchat', 'Team chat'), svc('board', 'Board')],
  workspaces: [], settings: {}, activeWorkspace: null, activeService: null,
});

afterEach(() => vi.unstubAllGlobals());

describe('the brand pass at start', () => {
  it('asks once per start even when the brand file cannot be had, and saves nothing', async () => {
    const { brandPass, invoked } = await freshPass(state());
    const lookup = vi.fn(async (): Promise<Brand | null> => {
      throw new Error('brand file t: offline');
    });
    // The chrome calls the pass on every state change.
    for (let i = 0; i < 5; i++) await brandPass(lookup);
    expect(lookup).toHaveBeenCalledTimes(1);
    expect(invoked).not.toContain('update_service');
  });

  it('saves what it found, null included, and asks no more', async () => {
    const { brandPass, invoked } = await freshPass(state());
    const lookup = vi.fn(async (name: string): Promise<Brand | null> => (name === 'Board' ? null : { color: '#112233', path: 'M0 0' }));
    await brandPass(lookup);
    await brandPass(lookup);
    expect(lookup).toHaveBeenCalledTimes(2);
    expect(invoked.filter((n) => n === 'update_service')).toHaveLength(2);
  });
});
