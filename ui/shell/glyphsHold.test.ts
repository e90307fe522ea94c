import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppState, Service } from './types';

afterEach(() => {
  vi.doUnmock('virtual:recipe-glyphs');
  vi.resetModules();
});

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

// A start in which the glyph chunk is still on its way until `release` is called.
async function startWithGlyphsPending() {
  vi.resetModules();
  let release!: () => void;
  const arrived = new Promise<void>((resolve) => (release = resolve));
  vi.doMock('virtual:recipe-glyphs', async () => {
    await arrived;
    return { default: { whatsapp: 'M0 0h24v24H0z' } };
  });
  const client = await import('./client');
  const stores = await import('./stores.svelte');
  const recipes = await import('./recipes');
  const notify = await import('./notifyIcons');
  return { client, stores, recipes, notify, release };
}

const snap: Service = {
  id: 'a',
  recipeId: 'whatsapp',
  name: 'Snap',
  url: 'https://web.whatsapp.com/',
  workspaceIds: [],
  enabled: true,
  notifications: true,
  badge: true,
  keepAwake: false,
  muted: false,
  darkPages: false,
  private: false,
};

// Each case imports the client afresh, which on a busy machine can take longer than the runner's usual limit;
// this one only catches a hang.
const FRESH_IMPORT_LIMIT_MS = 120_000;

describe('the recipe glyphs at start', () => {
  it('hold the first state until they are in, so no icon is drawn without its glyph', async () => {
    const { client, stores, recipes, release } = await startWithGlyphsPending();
    const state = { services: [snap], settings: {} } as unknown as AppState;
    const applied = client.refreshState(Promise.resolve(state));
    await flush();
    expect(stores.app.s).toBeFalsy();
    expect(recipes.recipeGlyph(recipes.recipeById('whatsapp'))).toBeNull();
    release();
    await applied;
    expect(stores.app.s?.services.map((s) => s.id)).toEqual(['a']);
    expect(recipes.recipeGlyph(recipes.recipeById('whatsapp'))?.path).toBe('M0 0h24v24H0z');
  }, FRESH_IMPORT_LIMIT_MS);

  it('push no notification icon before they are in', async () => {
    const { notify, release } = await startWithGlyphsPending();
    const push = vi.spyOn(notify.notifyIcons, 'push').mockResolvedValue(undefined);
    const pushed = notify.pushNotifyIcons([snap], {});
    await flush();
    expect(push).not.toHaveBeenCalled();
    release();
    await pushed;
    expect(push).toHaveBeenCalledWith([snap], {});
  }, FRESH_IMPORT_LIMIT_MS);
});
