import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyRuntime, isGoogleSigninRejection, receiveRuntime, refreshRuntime, refreshState, SLOW_LOADING_MS } from './client';
import { pendingRemovals } from './deferred';
import { onLock, onNotice, onNoticeKey } from './events.svelte';
import { app, asleepSince, everAwake, heldNotices, slowLoading } from './stores.svelte';
import { resetToasts } from './toasts';
import { ui } from './stores.svelte';
import type { AppState, RuntimeStatus } from './types';

const status = (id: string, s: RuntimeStatus['status'], extra: Partial<RuntimeStatus> = {}): RuntimeStatus => ({
  id,
  status: s,
  ...extra,
});

beforeEach(() => {
  vi.useFakeTimers();
  resetToasts();
  app.runtime = {};
  app.locked = false;
  heldNotices.texts = [];
});

afterEach(() => {
  vi.useRealTimers();
});

describe('runtime records', () => {
  it('keeps the favicon when a record leaves it out, and clears it on null', () => {
    applyRuntime(status('a', 'ready', { favicon: 'data:image/png;base64,AA' }));
    applyRuntime(status('a', 'ready', { unread: 2 }));
    expect(app.runtime.a.favicon).toBe('data:image/png;base64,AA');
    expect(app.runtime.a.unread).toBe(2);
    applyRuntime(status('a', 'ready', { favicon: null }));
    expect(app.runtime.a.favicon).toBeNull();
  });

  it.each([
    [SLOW_LOADING_MS - 100, false],
    [SLOW_LOADING_MS + 100, true],
  ])('a service loading for %d ms shows as slow: %s', (ms, slow) => {
    applyRuntime(status('b', 'ready'));
    applyRuntime(status('b', 'loading'));
    vi.advanceTimersByTime(ms);
    if (ms < SLOW_LOADING_MS) applyRuntime(status('b', 'ready'));
    vi.advanceTimersByTime(1000);
    expect(slowLoading.b === true).toBe(slow);
    applyRuntime(status('b', 'ready'));
    expect(slowLoading.b).toBeUndefined();
  });

  it('records when a service fell asleep and whether it was ever awake', () => {
    applyRuntime(status('c', 'hibernated'));
    expect(asleepSince.c).toBeUndefined();
    expect(everAwake.c).toBeUndefined();
    applyRuntime(status('c', 'ready'));
    vi.setSystemTime(5000);
    applyRuntime(status('c', 'hibernated'));
    expect(asleepSince.c).toBe(5000);
    expect(everAwake.c).toBe(true);
    applyRuntime(status('c', 'loading'));
    expect(asleepSince.c).toBeUndefined();
  });

  it.each([
    ['https://accounts.google.com/v3/signin/rejected?x=1', true],
    ['https://accounts.google.com/v3/signin/identifier', false],
    ['https://accounts.google.com/signin/rejected', true],
    ['https://accounts.google.com/signin/v2/deniedsignin', true],
    ['https://accounts.google.com/SignIn/V2/identifier/Rejected', true],
    ['http://accounts.google.com/signin/rejected', false],
    ['https://accounts.google.com.evil.test/signin/rejected', false],
    ['https://accounts.google.com/signin/rejectedness', false],
    ['not an address', false],
  ])('%s is the refused sign-in page: %s', (address, refused) => {
    expect(isGoogleSigninRejection(address)).toBe(refused);
  });
});

describe('state reads', () => {
  it('leaves out services whose removal is waiting, though the core still lists them', async () => {
    const state: AppState = {
      services: [{ id: 'keep' }, { id: 'going' }] as AppState['services'],
      workspaces: [],
      settings: {},
    };
    vi.stubGlobal('window', { __OMBRIX_HOST__: { invoke: async () => state, listen: async () => () => undefined } });
    pendingRemovals.add('going');
    await refreshState();
    expect(app.s?.services.map((s) => s.id)).toEqual(['keep']);
    pendingRemovals.undo('going');
    vi.unstubAllGlobals();
  });

  it('keeps a runtime event over a get_runtime answer asked before it, and takes the answer for the others', async () => {
    // Each read's answer is given by the test once the read has reached the host.
    const reads: ((list: RuntimeStatus[]) => void)[] = [];
    vi.stubGlobal('window', {
      __OMBRIX_HOST__: { invoke: () => new Promise((resolve) => reads.push(resolve)), listen: async () => () => undefined },
    });
    receiveRuntime(status('a', 'hibernated'));
    const read = refreshRuntime();
    await vi.waitFor(() => expect(reads.length).toBe(1));
    receiveRuntime(status('a', 'ready'));
    reads[0]([status('a', 'loading'), status('b', 'ready')]);
    await read;
    expect([app.runtime.a?.status, app.runtime.b?.status]).toEqual(['ready', 'ready']);
    // A read asked after the event takes what the core says.
    const later = refreshRuntime();
    await vi.waitFor(() => expect(reads.length).toBe(2));
    reads[1]([status('a', 'hibernated')]);
    await later;
    expect(app.runtime.a?.status).toBe('hibernated');
    vi.unstubAllGlobals();
  });
});

describe('notices', () => {
  it('holds the last three while locked and shows them together on unlocking', () => {
    app.locked = true;
    for (const text of ['One.', 'Two.', 'Three.']) onNotice(text);
    onNoticeKey({ key: 'flood', vars: { name: 'Mail' } });
    onNoticeKey({ key: 'unknown', vars: {} });
    expect(ui.toast).toBe('');
    onLock(false, false);
    expect(ui.toast).toBe('Two. Three. Mail was put to sleep: its page sent Ombrix too much data at once.');
    expect(heldNotices.texts).toEqual([]);
  });

  it('shows a saving problem as a note and other notices as plain toasts', () => {
    onNotice('Ombrix can’t save your changes: the disk is full.');
    expect(ui.toastNote).toBe(true);
    onNoticeKey({ key: 'downloadsRunning', vars: { name: 'Mail', n: 3 } });
    expect(ui.toast).toBe('Mail already has 3 downloads running. Try again when one has finished.');
    expect(ui.toastNote).toBe(false);
  });
});
