import type { HostEvent } from './host';

// The asks the entry page's first script (public/early.js) sent before the chrome's own script ran.
export interface EarlyAsks {
  locked: Promise<unknown>;
  state: Promise<unknown>;
  // The lock and navigate events the core sent before the chrome listened, in order.
  heard: HostEvent[];
}

interface EarlyHandle {
  take(): Promise<EarlyAsks | null>;
}

declare global {
  interface Window {
    __OMBRIX_EARLY__?: EarlyHandle;
  }
}

// Taken once, after the chrome's own listeners are in place, so that no event falls between the two.
export function takeEarlyAsks(): Promise<EarlyAsks | null> {
  const early = typeof window === 'undefined' ? undefined : window.__OMBRIX_EARLY__;
  return early ? early.take().catch(() => null) : Promise.resolve(null);
}
