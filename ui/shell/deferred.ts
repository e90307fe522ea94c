// Actions that wait a while before they are carried out (a removal with its undo time), keyed by id. A key
// is pending while its timer runs and committing while its commit runs; only a pending key can be undone.

export interface DeferredCommit {
  add(key: string): void;
  undo(key: string): boolean;
  flush(key: string): void;
  release(key: string): void;
  has(key: string): boolean;
  committing(key: string): boolean;
}

export interface Timers {
  set: (fn: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

const REAL_TIMERS: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function deferredCommit(
  commit: (key: string) => unknown,
  delayMs: number,
  timers: Timers = REAL_TIMERS,
): DeferredCommit {
  const pending = new Map<string, unknown>();
  const running = new Set<string>();

  function run(key: string): void {
    pending.delete(key);
    running.add(key);
    let settled: unknown;
    try {
      settled = commit(key);
    } catch {
      running.delete(key);
      return;
    }
    Promise.resolve(settled).finally(() => running.delete(key));
  }

  return {
    add(key) {
      if (pending.has(key) || running.has(key)) return;
      pending.set(
        key,
        timers.set(() => {
          if (pending.has(key)) run(key);
        }, delayMs),
      );
    },
    undo(key) {
      if (!pending.has(key)) return false;
      timers.clear(pending.get(key));
      pending.delete(key);
      return true;
    },
    flush(key) {
      if (!pending.has(key)) return;
      timers.clear(pending.get(key));
      run(key);
    },
    release(key) {
      if (pending.has(key)) timers.clear(pending.get(key));
      pending.delete(key);
      running.delete(key);
    },
    has(key) {
      return pending.has(key) || running.has(key);
    },
    committing(key) {
      return running.has(key);
    },
  };
}

export const REMOVAL_DELAY_MS = 10_000;

// What commits a removal; the service actions put theirs in place.
export const removalCommit = { run: (_id: string): unknown => undefined };

// Services whose removal is waiting for its undo time (or being carried out): hidden from the chrome's copy
// of the state.
export const pendingRemovals = deferredCommit((id) => removalCommit.run(id), REMOVAL_DELAY_MS);
