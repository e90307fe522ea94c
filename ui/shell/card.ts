// Which face the card behind the page shows: worked out from the state alone, so the component only draws it.
import { cardService, listedServices, visibleServices } from './derived';
import type { AppState, RuntimeStatus, Service, Workspace } from './types';

// The engine note waits this long, so a warm start never flashes it.
export const WARMING_NOTE_MS = 700;
// A load this long gets the slow block with its ways out.
export const SLOW_BLOCK_MS = 6000;

export type CardState = 'off' | 'failed' | 'hibernated' | 'loading' | 'ready';

export function cardState(service: Service, record: RuntimeStatus | undefined): CardState {
  if (!service.enabled) return 'off';
  if (record?.failed === true) return 'failed';
  return record?.status ?? 'hibernated';
}

export type SleepReason = 'crashed' | 'safe' | 'unloaded' | 'added' | 'notYet';

export interface SleepFacts {
  crashed: boolean;
  safeMode: boolean;
  wasAwake: boolean; // it went to sleep after being awake this session
  addedNow: boolean; // added this session
}

export function sleepReason(f: SleepFacts): SleepReason {
  if (f.crashed) return 'crashed';
  if (f.safeMode) return 'safe';
  if (f.wasAwake) return 'unloaded';
  if (f.addedNow) return 'added';
  return 'notYet';
}

export type CardFace =
  | { kind: 'noneVisible'; workspace: Workspace | null; hidden: number }
  | { kind: 'none' }
  | { kind: 'loading'; service: Service; warming: boolean }
  | { kind: 'ready'; service: Service }
  | { kind: 'still'; service: Service; state: CardState };

export function cardFace(
  state: AppState,
  peek: string | null,
  runtime: Record<string, RuntimeStatus>,
  inApp: boolean,
): CardFace {
  if (state.services.length > 0 && visibleServices(state).length === 0) {
    const workspace = state.workspaces.find((w) => w.id === state.activeWorkspace) ?? null;
    return { kind: 'noneVisible', workspace, hidden: listedServices(state).filter((s) => !s.enabled).length };
  }
  const service = cardService(state, peek);
  if (!service) return { kind: 'none' };
  const record = runtime[service.id];
  const now = cardState(service, record);
  if (now === 'loading') return { kind: 'loading', service, warming: record?.warming === true };
  if (now === 'ready' && inApp) return { kind: 'ready', service };
  return { kind: 'still', service, state: now };
}

// The host of an address as the card names it; the address itself when it has none.
export function hostOf(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}
