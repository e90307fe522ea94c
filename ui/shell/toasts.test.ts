import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pendingRemovals, removalCommit } from './deferred';
import { ui } from './stores.svelte';
import { dismissToastFor, holdToast, releaseToast, resetToasts, showToast } from './toasts';

beforeEach(() => {
  vi.useFakeTimers();
  resetToasts();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('toasts', () => {
  it.each([
    ['plain', false, false, 12_000],
    ['ok', true, false, 7_000],
    ['note', false, true, 60_000],
  ])('a %s toast goes after its time', (_kind, ok, note, ms) => {
    showToast('Hello', ok, null, note);
    vi.advanceTimersByTime(ms - 1);
    expect(ui.toast).toBe('Hello');
    vi.advanceTimersByTime(1);
    expect(ui.toast).toBe('');
  });

  it('keeps an ok toast with a pending action as long as a plain one', () => {
    showToast('Removed Mail', true, { label: 'Undo', run: () => undefined, id: 'mail', pending: true });
    vi.advanceTimersByTime(7_000);
    expect(ui.toast).toBe('Removed Mail');
    vi.advanceTimersByTime(5_000);
    expect(ui.toast).toBe('');
  });

  it('leaves a note up under a plain success and only announces the success', () => {
    showToast('A hint', false, null, true);
    showToast('Saved', true);
    expect(ui.toast).toBe('A hint');
    vi.advanceTimersByTime(80);
    expect(ui.live).toBe('Saved');
    showToast('Saved', true, { label: 'Undo', run: () => undefined });
    expect(ui.toast).toBe('Saved');
  });

  it('announces ok and note texts, and clears the live region for an alert', () => {
    showToast('Done', true);
    expect(ui.live).toBe('');
    vi.advanceTimersByTime(80);
    expect(ui.live).toBe('Done');
    showToast('Broken');
    expect(ui.live).toBe('');
    vi.advanceTimersByTime(100);
    expect(ui.live).toBe('');
  });

  it('never times out while the pointer rests on it, and gives the full time again after', () => {
    showToast('Problem');
    vi.advanceTimersByTime(11_000);
    holdToast('pointer');
    vi.advanceTimersByTime(60_000);
    expect(ui.toast).toBe('Problem');
    releaseToast('pointer');
    vi.advanceTimersByTime(11_999);
    expect(ui.toast).toBe('Problem');
    vi.advanceTimersByTime(1);
    expect(ui.toast).toBe('');
  });

  it('waits for every hold to end', () => {
    showToast('Problem');
    holdToast('pointer');
    holdToast('hidden');
    releaseToast('pointer');
    vi.advanceTimersByTime(30_000);
    expect(ui.toast).toBe('Problem');
    releaseToast('hidden');
    vi.advanceTimersByTime(12_000);
    expect(ui.toast).toBe('');
  });

  it('commits a waiting removal at once when another toast replaces its toast', () => {
    const commit = vi.fn();
    removalCommit.run = commit;
    pendingRemovals.add('mail');
    showToast('Removed Mail', true, { label: 'Undo', run: () => undefined, id: 'mail', pending: true });
    showToast('Something else');
    expect(commit).toHaveBeenCalledWith('mail');
    // Committing: no longer pending, so its Undo can no longer take it back.
    expect(pendingRemovals.undo('mail')).toBe(false);
    pendingRemovals.release('mail');
  });

  it('closes a toast whose action belongs to a service that recovered', () => {
    showToast('Mail isn’t responding.', false, { label: 'Reload', run: () => undefined, id: 'mail' });
    dismissToastFor('chat');
    expect(ui.toast).not.toBe('');
    dismissToastFor('mail');
    expect(ui.toast).toBe('');
  });
});
