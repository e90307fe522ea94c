import type { AppState, RuntimeStatus, Service } from './types';

// The ids of the workspace's services (all services for none): the workspace's own order first, each
// member once, then the members it does not list, in state order.
export function sidebarOrder(state: AppState, workspaceId: string | null | undefined): string[] {
  const workspace = workspaceId ? state.workspaces.find((w) => w.id === workspaceId) : undefined;
  if (workspaceId && !workspace) return [];
  const members = state.services
    .filter((s) => !workspace || s.workspaceIds.includes(workspace.id))
    .map((s) => s.id);
  if (!workspace?.order) return members;
  const memberSet = new Set(members);
  const ordered: string[] = [];
  const placed = new Set<string>();
  for (const id of workspace.order) {
    if (memberSet.has(id) && !placed.has(id)) {
      ordered.push(id);
      placed.add(id);
    }
  }
  for (const id of members) if (!placed.has(id)) ordered.push(id);
  return ordered;
}

function byId(state: AppState): Map<string, Service> {
  return new Map(state.services.map((s) => [s.id, s]));
}

export function listedServices(state: AppState): Service[] {
  const services = byId(state);
  return sidebarOrder(state, state.activeWorkspace).flatMap((id) => services.get(id) ?? []);
}

export function visibleServices(state: AppState): Service[] {
  const listed = listedServices(state);
  return state.settings.showDisabled ? listed : listed.filter((s) => s.enabled);
}

// The active service when it belongs to the active workspace.
export function shownService(state: AppState): Service | null {
  const id = state.activeService;
  if (!id) return null;
  return listedServices(state).find((s) => s.id === id) ?? null;
}

export function cardService(state: AppState, peek: string | null): Service | null {
  const peeked = peek ? state.services.find((s) => s.id === peek) : undefined;
  if (peeked && !peeked.enabled) return peeked;
  return shownService(state);
}

export function lastOtherService(state: AppState, recent: readonly string[], cardId: string | null): string | null {
  const services = byId(state);
  return recent.find((id) => id !== cardId && services.get(id)?.enabled === true) ?? null;
}

export function unreadTotals(
  state: AppState,
  runtime: Record<string, RuntimeStatus>,
  workspaceId?: string | null,
): { unread: number; attention: boolean } {
  let unread = 0;
  let attention = false;
  for (const service of state.services) {
    if (!service.enabled || !service.badge) continue;
    if (workspaceId && !service.workspaceIds.includes(workspaceId)) continue;
    const status = runtime[service.id];
    unread += status?.unread ?? 0;
    attention ||= status?.attention === true;
  }
  return { unread, attention };
}

export const RECENT_LIMIT = 20;

// A stored list of recent services: its strings only, at most 20.
export function parseRecent(stored: string | null): string[] {
  if (!stored) return [];
  try {
    const value: unknown = JSON.parse(stored);
    if (!Array.isArray(value)) return [];
    return value.filter((v): v is string => typeof v === 'string').slice(0, RECENT_LIMIT);
  } catch {
    return [];
  }
}

// The recent list after `id` came on screen: `id` first, ids of services that no longer exist dropped.
export function withShown(recent: readonly string[], id: string, existing: ReadonlySet<string>): string[] {
  return [id, ...recent.filter((r) => r !== id && existing.has(r))].slice(0, RECENT_LIMIT);
}
