import { describe, expect, it, vi } from 'vitest';
import { createNotifyIconPusher, FAVICON_RECHECK_MS } from './notifyIcons';
import type { Service } from './types';

function service(id: string, extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'custom',
    name: id,
    url: `https://${id}.example.com/`,
    workspaceIds: [],
    enabled: true,
    notifications: true,
    badge: true,
    keepAwake: false,
    muted: false,
    darkPages: false,
    private: false,
    ...extra,
  };
}

function setup() {
  let clock = 0;
  const later: (() => void)[] = [];
  const sent: [string, number[] | null][] = [];
  const deps = {
    send: vi.fn(async (id: string, png: number[] | null) => {
      sent.push([id, png]);
    }),
    usable: vi.fn(async (_favicon: string) => true),
    draw: vi.fn(async () => new Uint8Array([1, 2, 3])),
    now: () => clock,
    later: (run: () => void) => later.push(run),
  };
  return { deps, sent, later, tick: (ms: number) => (clock += ms), pusher: createNotifyIconPusher(deps) };
}

describe('notification icons', () => {
  it('a private service sends null and is never drawn; others send their picture once per change', async () => {
    const { pusher, sent, deps } = setup();
    const services = [service('a', { private: true }), service('b')];
    await pusher.push(services, {});
    await pusher.push(services, {});
    expect(sent).toEqual([
      ['a', null],
      ['b', [1, 2, 3]],
    ]);
    expect(deps.draw).toHaveBeenCalledTimes(1);
    await pusher.push([services[0], service('b', { name: 'B renamed' })], {});
    expect(sent.at(-1)).toEqual(['b', [1, 2, 3]]);
    expect(sent).toHaveLength(3);
  });

  it('a failed send is tried again on the next change', async () => {
    const { pusher, deps, sent } = setup();
    deps.send.mockRejectedValueOnce(new Error('no'));
    await pusher.push([service('a')], {});
    await pusher.push([service('a')], {});
    expect(deps.send).toHaveBeenCalledTimes(2);
    expect(sent).toHaveLength(1);
  });

  it('checks a changed favicon at most every 30 s, with one later re-run', async () => {
    const { pusher, deps, later, tick } = setup();
    const s = [service('a')];
    await pusher.push(s, { a: { id: 'a', status: 'ready', favicon: 'data:1' } });
    tick(1_000);
    await pusher.push(s, { a: { id: 'a', status: 'ready', favicon: 'data:2' } });
    await pusher.push(s, { a: { id: 'a', status: 'ready', favicon: 'data:3' } });
    expect(deps.usable.mock.calls.map(([f]) => f)).toEqual(['data:1']);
    expect(later).toHaveLength(1);
    tick(FAVICON_RECHECK_MS);
    later[0]();
    await pusher.push(s, { a: { id: 'a', status: 'ready', favicon: 'data:3' } });
    expect(deps.usable.mock.calls.map(([f]) => f)).toEqual(['data:1', 'data:3']);
  });
});
