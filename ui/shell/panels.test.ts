import { describe, expect, it, vi } from 'vitest';
import { createPanels, PANEL_NAMES, type PanelComponent, type PanelLoader, type PanelName } from './panels';

const component = (() => null) as unknown as PanelComponent;

function loaders(make: (name: PanelName) => PanelLoader) {
  const spies = Object.fromEntries(PANEL_NAMES.map((n) => [n, vi.fn(make(n))])) as Record<
    PanelName,
    ReturnType<typeof vi.fn<PanelLoader>>
  >;
  return { spies, panels: createPanels(spies) };
}

describe('panels', () => {
  it('fetches a panel once however often it is warmed or opened', async () => {
    const { spies, panels } = loaders(() => async () => ({ default: component }));
    panels.warm('settings');
    const [a, b] = await Promise.all([panels.load('settings'), panels.load('settings')]);
    expect(a).toBe(component);
    expect(b).toBe(component);
    expect(spies.settings).toHaveBeenCalledTimes(1);
    expect(spies.downloads).not.toHaveBeenCalled();
  });

  it('warms all four panels at once', async () => {
    const { spies, panels } = loaders(() => async () => ({ default: component }));
    panels.warmAll();
    for (const name of PANEL_NAMES) expect(spies[name]).toHaveBeenCalledTimes(1);
  });

  it('reports a failed fetch to the opener and fetches again next time', async () => {
    let fail = true;
    const { spies, panels } = loaders(() => async () => {
      if (fail) throw new Error('network');
      return { default: component };
    });
    panels.warm('details');
    await expect(panels.load('details')).rejects.toThrow('network');
    fail = false;
    await expect(panels.load('details')).resolves.toBe(component);
    expect(spies.details).toHaveBeenCalledTimes(2);
  });
});
