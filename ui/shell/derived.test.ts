import { describe, expect, it } from 'vitest';
import { lastOtherService, parseRecent, sidebarOrder, unreadTotals, visibleServices, withShown } from './derived';
import type { AppState, Service } from './types';

function service(id: string, workspaceIds: string[], extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'custom',
    name: id,
    url: `https://${id}.example/`,
    workspaceIds,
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

function state(extra: Partial<AppState> = {}): AppState {
  return {
    services: [service('a', ['w']), service('b', ['w']), service('c', ['w'], { enabled: false }), service('d', [])],
    workspaces: [{ id: 'w', name: 'W', order: ['c', 'gone', 'b', 'c', 'd'] }],
    settings: {},
    activeWorkspace: 'w',
    ...extra,
  };
}

describe('sidebar order', () => {
  it('puts the workspace order first, each member once, then the rest in state order', () => {
    expect(sidebarOrder(state(), 'w')).toEqual(['c', 'b', 'a']);
  });

  it('lists every service for no workspace and nothing for an unknown one', () => {
    expect(sidebarOrder(state(), null)).toEqual(['a', 'b', 'c', 'd']);
    expect(sidebarOrder(state(), 'nope')).toEqual([]);
  });

  it('hides disabled services unless asked to show them', () => {
    expect(visibleServices(state()).map((s) => s.id)).toEqual(['b', 'a']);
    expect(visibleServices(state({ settings: { showDisabled: true } })).map((s) => s.id)).toEqual(['c', 'b', 'a']);
  });
});

describe('unread totals', () => {
  const runtime = {
    a: { id: 'a', status: 'ready' as const, unread: 2 },
    b: { id: 'b', status: 'ready' as const, unread: 5, attention: true },
    c: { id: 'c', status: 'ready' as const, unread: 7, attention: true },
    d: { id: 'd', status: 'ready' as const, unread: 11 },
  };

  it('counts enabled services with their badge on', () => {
    const s = state();
    s.services[1].badge = false;
    expect(unreadTotals(s, runtime)).toEqual({ unread: 13, attention: false });
    expect(unreadTotals(state(), runtime, 'w')).toEqual({ unread: 7, attention: true });
  });
});

describe('recent services', () => {
  it('reads back strings only, at most 20', () => {
    const stored = JSON.stringify([1, 'a', null, 'b', ...Array.from({ length: 30 }, (_, i) => `s${i}`)]);
    const recent = parseRecent(stored);
    expect(recent.slice(0, 3)).toEqual(['a', 'b', 's0']);
    expect(recent).toHaveLength(20);
    expect(parseRecent('{"a":1}')).toEqual([]);
    expect(parseRecent('not json')).toEqual([]);
    expect(parseRecent(null)).toEqual([]);
  });

  it('moves the shown service to the front and forgets removed ones', () => {
    expect(withShown(['b', 'x', 'a'], 'a', new Set(['a', 'b']))).toEqual(['a', 'b']);
  });

  it('finds the last other enabled service', () => {
    expect(lastOtherService(state(), ['a', 'c', 'b'], 'a')).toBe('b');
    expect(lastOtherService(state(), ['a'], 'a')).toBeNull();
  });
});
