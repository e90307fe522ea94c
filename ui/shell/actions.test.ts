import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  duplicateService,
  moveServiceOne,
  reloadAll,
  removeWithUndo,
  saveSettings,
  sleepOthers,
  undoRemove,
} from './actions';
import { pendingRemovals, REMOVAL_DELAY_MS } from './deferred';
import { NUDGE_AFTER_MS, NUDGE_TICK_MS, nudgeTick, type NudgeMemory } from './nudge';
import { app, ui } from './stores.svelte';
import { resetToasts } from './toasts';
import type { AppState, Service } from './types';

function svc(id: string, name: string, extra: Partial<Service> = {}): Service {
  return {
    id, recipeId: 'custom', name, url: `https://${id}.example.com/`, workspaceIds: [], enabled: true,
    notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false, ...extra,
  };
}

// A core that keeps a state and records every call; `answers` overrides a command.
function fakeCore(state: AppState, answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const core = {
    state,
    calls,
    named: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
  };
  const defaults: Record<string, (args: Record<string, unknown>) => unknown> = {
    get_state: () => structuredClone(core.state),
    get_runtime: () => [],
    add_service: (args) => {
      const record = { ...svc(`copy${calls.length}`, ''), ...(args.service as object) } as Service;
      core.state.services.push(record);
      return record;
    },
    reorder_services: (args) => {
      const ids = args.ids as string[];
      core.state.services.sort((a, b) => ids.indexOf(a.id) - ids.indexOf(b.id));
      return null;
    },
    update_settings: (args) => {
      core.state.settings = args.settings as AppState['settings'];
      return null;
    },
  };
  vi.stubGlobal('window', {
    __OMBRIX_HOST__: {
      invoke: async (name: string, args: Record<string, unknown> = {}) => {
        calls.push({ name, args: structuredClone(args) });
        const answer = answers[name] ?? defaults[name] ?? (() => null);
        return answer(args);
      },
      listen: async () => () => undefined,
    },
  });
  return core;
}

function baseState(): AppState {
  return {
    services: [svc('mail', 'Mail'), svc('mail2', 'Mail 2'), svc('chat', 'Chat')],
    workspaces: [],
    settings: {},
    activeWorkspace: null,
    activeService: 'chat',
  };
}

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  resetToasts();
  app.runtime = {};
});

afterEach(() => {
  for (const id of ['mail', 'mail2', 'chat']) pendingRemovals.release(id);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('removing with an undo time', () => {
  it('Undo within 10 s holds nothing back and never removes', async () => {
    const core = fakeCore(baseState());
    app.s = structuredClone(core.state);
    await removeWithUndo('mail');
    expect(app.s?.services.map((s) => s.id)).not.toContain('mail');
    expect(ui.toast).toBe('Removed Mail');
    await vi.advanceTimersByTimeAsync(REMOVAL_DELAY_MS - 1);
    ui.toastAction?.run();
    await settle();
    await vi.advanceTimersByTimeAsync(REMOVAL_DELAY_MS);
    expect(core.named('hold_removal')).toEqual([{ id: 'mail', on: true }, { id: 'mail', on: false }]);
    expect(core.named('remove_service')).toEqual([]);
    expect(app.s?.services.map((s) => s.id)).toContain('mail');
  });

  it('a second removal’s toast commits the first at once, and a committing removal cannot be undone', async () => {
    let finish: () => void = () => undefined;
    const core = fakeCore(baseState(), {
      remove_service: () => new Promise<null>((done) => (finish = () => done(null))),
    });
    app.s = structuredClone(core.state);
    await removeWithUndo('mail');
    await removeWithUndo('chat');
    expect(core.named('remove_service')).toEqual([{ id: 'mail' }]);
    expect(await undoRemove('mail')).toBe(false);
    finish();
    await settle();
    expect(ui.toast).toBe('Removed Chat');
  });

  it('a refused removal brings the service back and says why', async () => {
    const core = fakeCore(baseState(), {
      remove_service: () => {
        throw 'remove_service is not available in this build';
      },
    });
    app.s = structuredClone(core.state);
    await removeWithUndo('mail');
    await vi.advanceTimersByTimeAsync(REMOVAL_DELAY_MS);
    await settle();
    expect(ui.toast).toBe('Couldn’t remove Mail: remove_service is not available in this build');
    expect(app.s?.services.map((s) => s.id)).toContain('mail');
  });
});

describe('service actions', () => {
  it('duplicating Mail beside Mail 2 makes Mail 3, right after Mail', async () => {
    const core = fakeCore(baseState());
    app.s = structuredClone(core.state);
    const { refreshState } = await import('./client');
    await refreshState();
    const copy = await duplicateService('mail');
    expect(core.named('add_service')[0].service).toMatchObject({ name: 'Mail 3', url: 'https://mail.example.com/' });
    expect(core.named('reorder_services')).toEqual([{ ids: ['mail', copy, 'mail2', 'chat'] }]);
  });

  it('a changed do-not-disturb clears a pause', async () => {
    const state = baseState();
    state.settings = { dnd: true, dndUntil: 123 };
    const core = fakeCore(state);
    app.s = structuredClone(core.state);
    await saveSettings({ dnd: false });
    expect(core.named('update_settings')).toEqual([{ settings: { dnd: false, dndUntil: null } }]);
  });

  it('a refused move re-reads the state and says so', async () => {
    const core = fakeCore(baseState(), {
      reorder_services: () => {
        throw 'the list changed';
      },
    });
    app.s = structuredClone(core.state);
    const reads = core.named('get_state').length;
    expect(await moveServiceOne('mail', 1)).toBe(false);
    expect(core.named('get_state').length).toBe(reads + 1);
    expect(ui.toast).toBe('Couldn’t move it: the list changed');
  });

  it.each([
    ['sleep', [2, 1], 'sleepOthers', '2 services asleep; 1 service kept awake (sound, camera, microphone, screen or an unsent message).'],
    ['sleep', [0, 0], 'sleepOthers', 'Nothing to put to sleep.'],
    ['reload', { Ok: [1, 2] }, 'reloadAll', 'Reloading 1 service… 2 services left as is (a call, sound, camera, an unsent message or a download).'],
    ['reload', { Ok: [0, 0] }, 'reloadAll', 'Nothing to reload.'],
    ['reload', { Err: [3, 5] }, 'reloadAll', 'Still reloading services: 3 of 5 done.'],
  ])('%s others answered %j says the counts', async (_kind, answer, action, text) => {
    fakeCore(baseState(), { hibernate_inactive: () => answer, reload_all: () => answer });
    app.s = baseState();
    await (action === 'sleepOthers' ? sleepOthers() : reloadAll());
    expect(ui.toast).toBe(text);
  });
});

describe('the badge-pick nudge', () => {
  it('nudges a custom service without a count once, after two minutes on screen', () => {
    const memory: NudgeMemory = { onScreen: {}, counting: new Set(), nudged: new Set() };
    const facts = (onScreen = true) => ({
      services: [svc('site', 'Site')],
      runtime: { site: { id: 'site', status: 'ready' as const } },
      activeId: 'site',
      onScreen,
      capturing: false,
      toastShown: false,
    });
    const nudges: string[] = [];
    // A minute off screen counts for nothing.
    for (let ms = 0; ms < 60_000; ms += NUDGE_TICK_MS) nudgeTick(facts(false), memory);
    for (let ms = 0; ms < NUDGE_AFTER_MS + 60_000; ms += NUDGE_TICK_MS) {
      const nudge = nudgeTick(facts(), memory);
      if (nudge) nudges.push(`${nudge.name} at ${ms + NUDGE_TICK_MS}`);
    }
    expect(nudges).toEqual([`Site at ${NUDGE_AFTER_MS}`]);
  });

  it('never nudges a service that showed a count', () => {
    const memory: NudgeMemory = { onScreen: {}, counting: new Set(), nudged: new Set() };
    const counted = { id: 'site', status: 'ready' as const, unread: 1 };
    const base = { services: [svc('site', 'Site')], activeId: 'site', onScreen: true, capturing: false, toastShown: false };
    nudgeTick({ ...base, runtime: { site: counted } }, memory);
    for (let ms = 0; ms <= NUDGE_AFTER_MS; ms += NUDGE_TICK_MS)
      expect(nudgeTick({ ...base, runtime: { site: { id: 'site', status: 'ready' } } }, memory)).toBeNull();
  });
});
