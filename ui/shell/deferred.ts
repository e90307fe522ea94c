// Actions that wait a while before they are carried out (a removal with its undo time), keyed by id. Each
// either runs when its time is up, runs at once when something forces it, or is cancelled.

export interface DeferredCommits {
  schedule(id: string, commit: () => void): void;
  commitNow(id: string): void;
  cancel(id: string): boolean;
  has(id: string): boolean;
}

export function createDeferredCommits(
  delayMs: number,
  timers: { set: (fn: () => void, ms: number) => unknown; clear: (handle: unknown) => void } = {
    set: (fn, ms) => setTimeout(fn, ms),
    clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  },
): DeferredCommits {
  const waiting = new Map<string, { commit: () => void; handle: unknown }>();

  function take(id: string) {
    const entry = waiting.get(id);
    if (!entry) return null;
    waiting.delete(id);
    timers.clear(entry.handle);
    return entry;
  }

  return {
    schedule(id, commit) {
      // A second schedule for the same id replaces the first, which then never runs.
      take(id);
      const handle = timers.set(() => take(id)?.commit(), delayMs);
      waiting.set(id, { commit, handle });
    },
    commitNow(id) {
      take(id)?.commit();
    },
    cancel(id) {
      return take(id) !== null;
    },
    has(id) {
      return waiting.has(id);
    },
  };
}

// Services whose removal is waiting for its undo time: hidden from the chrome's copy of the state.
export const pendingRemovals = createDeferredCommits(10_000);
