// The service actions every part of the chrome uses (sidebar, its menu, keys, card, dialogs), each with its
// announcement and failure text.
import { api, errorText } from './api';
import { attempt, firstSeen, refreshRuntime, refreshState, showService, switchWorkspace } from './client';
import { pendingRemovals, removalCommit } from './deferred';
import { sidebarOrder, visibleServices } from './derived';
import { app, sessionState, ui } from './stores.svelte';
import { t } from './text';
import { announce, dismissToastFor, showToast } from './toasts';
import type { Service, Settings } from './types';
import { dropOrder, duplicateName, moveOne, placeAfter } from './sidebarItems';

function serviceOf(id: string): Service | undefined {
  return app.s?.services.find((s) => s.id === id);
}

function nameOf(id: string): string {
  return serviceOf(id)?.name ?? removedNames.get(id) ?? '';
}

// Merges the changes into the chrome's copy at once and saves the whole record; answers whether it saved.
export async function saveService(service: Service, changes: Partial<Service>, what = t('act.saveFailed')): Promise<boolean> {
  const state = app.s;
  const before = state?.activeWorkspace ?? null;
  const record = { ...$stateSnapshot(service), ...changes } as Service;
  if (state) {
    const at = state.services.findIndex((s) => s.id === service.id);
    if (at >= 0) state.services[at] = record;
  }
  const leftWorkspace =
    'workspaceIds' in changes && before !== null && service.workspaceIds.includes(before) && !record.workspaceIds.includes(before);
  try {
    await api.updateService(record);
  } catch (failure) {
    await refreshState().catch(() => undefined);
    showToast(t('fail.line', { what, error: errorText(failure) }));
    return false;
  }
  await refreshState().catch(() => undefined);
  if (leftWorkspace && app.s?.activeService === service.id) await switchWorkspace(before, true);
  return true;
}

// The stores hold proxies; a record sent to the core is a plain copy.
function $stateSnapshot<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

type Toggle = 'notifications' | 'darkPages' | 'muted' | 'keepAwake' | 'badge' | 'enabled';

const TOGGLE_TEXT: Record<Toggle, [string, string]> = {
  // [said when it turns off, said when it turns on]
  notifications: ['act.notificationsOff', 'act.notificationsOn'],
  darkPages: ['act.darkOff', 'act.darkOn'],
  muted: ['act.soundOn', 'act.soundMuted'],
  keepAwake: ['act.canSleep', 'act.keptAwake'],
  badge: ['act.badgeOff', 'act.badgeOn'],
  enabled: ['act.disabled', 'act.enabled'],
};

export async function toggleService(id: string, field: Toggle): Promise<boolean> {
  const service = serviceOf(id);
  if (!service) return false;
  const on = !service[field];
  const done = await saveService(service, { [field]: on } as Partial<Service>);
  if (done) announce(t(TOGGLE_TEXT[field][on ? 1 : 0], { name: service.name }));
  return done;
}

export async function saveSettings(changes: Partial<Settings>): Promise<boolean> {
  const state = app.s;
  if (!state) return false;
  const next: Settings = { ...$stateSnapshot(state.settings), ...changes };
  // A change of do-not-disturb ends a timed pause too.
  if ('dnd' in changes && changes.dnd !== state.settings.dnd) next.dndUntil = null;
  state.settings = next;
  try {
    await api.updateSettings(next);
  } catch (failure) {
    await refreshState().catch(() => undefined);
    showToast(t('fail.line', { what: t('act.settingsFailed'), error: errorText(failure) }));
    return false;
  }
  await refreshState().catch(() => undefined);
  return true;
}

// Saves new workspaces for a service; the ok toast carries an Undo that puts the old list back.
export async function moveToWorkspaces(id: string, workspaceIds: string[], text: string): Promise<boolean> {
  const service = serviceOf(id);
  if (!service) return false;
  const previous = [...service.workspaceIds];
  if (!(await saveService(service, { workspaceIds }))) return false;
  showToast(text, true, {
    label: t('act.undo'),
    run: () => {
      const now = serviceOf(id);
      if (now) void saveService(now, { workspaceIds: previous });
    },
  });
  return true;
}

// The list's new order: the workspace's own order, or the order of all services.
export async function reorder(order: string[]): Promise<boolean> {
  const workspace = app.s?.activeWorkspace ?? null;
  try {
    if (workspace) await api.setSidebar(workspace, order);
    else await api.reorderServices(order);
  } catch (failure) {
    await refreshState().catch(() => undefined);
    showToast(t('fail.line', { what: t('act.moveFailed'), error: errorText(failure) }));
    return false;
  }
  await refreshState().catch(() => undefined);
  return true;
}

export async function moveServiceOne(id: string, dir: -1 | 1): Promise<boolean> {
  const state = app.s;
  if (!state) return false;
  const order = sidebarOrder(state, state.activeWorkspace);
  const visible = new Set(visibleServices(state).map((s) => s.id));
  const moved = moveOne(order, visible, id, dir);
  if (!moved) return false;
  if (!(await reorder(moved.order))) return false;
  const shownOrder = moved.order.filter((o) => visible.has(o));
  const above = shownOrder[shownOrder.indexOf(id) - 1];
  announce(
    above ? t('act.movedBelow', { name: nameOf(id), other: nameOf(above) }) : t('act.movedTop', { name: nameOf(id) }),
  );
  return true;
}

export async function dropService(id: string, target: string, after: boolean): Promise<boolean> {
  const state = app.s;
  if (!state) return false;
  const order = dropOrder(sidebarOrder(state, state.activeWorkspace), id, target, after);
  return order ? reorder(order) : false;
}

// A drop on a workspace: the service joins it (nothing happens when it is a member already).
export async function addToWorkspace(id: string, workspaceId: string): Promise<boolean> {
  const service = serviceOf(id);
  const workspace = app.s?.workspaces.find((w) => w.id === workspaceId);
  if (!service || !workspace || service.workspaceIds.includes(workspaceId)) return false;
  return moveToWorkspaces(
    id,
    [...service.workspaceIds, workspaceId],
    t('act.addedTo', { service: service.name, workspace: workspace.name }),
  );
}

// The copy's own fields: what makes it the same service but a sign-in of its own.
const COPIED = [
  'recipeId', 'url', 'icon', 'brand', 'tileLabel', 'tileColor', 'workspaceIds', 'userAgent', 'css', 'script',
  'scriptOwnSite', 'darkPages', 'unreadSelector', 'notifications', 'badge', 'keepAwake', 'private', 'muted',
  'hideText', 'spellLangs',
] as const;

export async function duplicateService(id: string): Promise<string | null> {
  const service = serviceOf(id);
  const state = app.s;
  if (!service || !state) return null;
  const record: Record<string, unknown> = { name: duplicateName(service.name, state.services.map((s) => s.name)) };
  for (const key of COPIED) if (service[key] !== undefined) record[key] = $stateSnapshot(service[key]);
  let copy: Service;
  try {
    copy = (await api.addService(record)) as Service;
  } catch (failure) {
    showToast(t('fail.line', { what: t('act.duplicateFailed', { name: service.name }), error: errorText(failure) }));
    return null;
  }
  sessionState.added[copy.id] = true;
  await refreshState().catch(() => undefined);
  try {
    const all = placeAfter(firstSeen.allIds, id, copy.id);
    if (all) await api.reorderServices(all);
    for (const workspace of app.s?.workspaces ?? []) {
      if (!workspace.order?.includes(id)) continue;
      const order = placeAfter(workspace.order, id, copy.id);
      if (order) await api.setSidebar(workspace.id, order);
    }
  } catch (failure) {
    showToast(t('fail.line', { what: t('act.placeFailed'), error: errorText(failure) }));
  }
  await refreshState().catch(() => undefined);
  return copy.id;
}

export async function sleepService(id: string, quiet = false): Promise<boolean> {
  const done = await attempt(t('act.sleepFailed'), api.hibernateService(id).then(() => true));
  if (!done) return false;
  await refreshRuntime().catch(() => undefined);
  if (!quiet) announce(t('act.asleep', { name: nameOf(id) }));
  return true;
}

export async function wakeService(id: string): Promise<boolean> {
  announce(t('act.waking', { name: nameOf(id) }));
  return showService(id);
}

export async function reloadService(id: string): Promise<boolean> {
  const done = await attempt(t('act.reloadFailed'), api.reloadService(id).then(() => true));
  if (done) announce(t('act.reloading', { name: nameOf(id) }));
  return done === true;
}

function pair(answer: unknown): [number, number] {
  const list = Array.isArray(answer) ? answer : [];
  const n = (v: unknown) => (typeof v === 'number' && v >= 0 ? v : 0);
  return [n(list[0]), n(list[1])];
}

export async function sleepOthers(): Promise<void> {
  const answer = await attempt(t('act.sleepFailed'), api.hibernateInactive());
  if (answer === undefined) return;
  const [slept, kept] = pair(answer);
  let text = slept > 0 ? t('act.slept', { n: slept }) : t('act.nothingToSleep');
  if (kept > 0) text += t('act.keptSome', { n: kept });
  showToast(text + '.', true);
  await refreshRuntime().catch(() => undefined);
}

export async function reloadAll(): Promise<void> {
  const answer = (await attempt(t('act.reloadFailed'), api.reloadAll())) as Record<string, unknown> | undefined;
  if (!answer || typeof answer !== 'object') return;
  if ('Err' in answer) {
    const [done, total] = pair(answer.Err);
    showToast(t('act.stillReloading', { done, total }), true);
    return;
  }
  const [reloaded, left] = pair(answer.Ok);
  let text = reloaded > 0 ? t('act.reloadingAll', { n: reloaded }) : t('act.nothingToReload');
  if (left > 0) text += t('act.leftSome', { n: left });
  showToast(text, true);
}

export async function openInBrowser(id: string): Promise<void> {
  await attempt(t('act.browserFailed'), api.openInBrowser(id));
}

export async function copyUrl(id: string): Promise<boolean> {
  const url = serviceOf(id)?.url ?? '';
  try {
    if (!url || !navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(url);
  } catch {
    showToast(t('act.copyFailed'));
    return false;
  }
  announce(t('act.urlCopied'));
  return true;
}

const removedNames = new Map<string, string>();

async function commitRemoval(id: string): Promise<void> {
  const name = nameOf(id);
  try {
    await api.removeService(id);
  } catch (failure) {
    pendingRemovals.release(id);
    removedNames.delete(id);
    await refreshState().catch(() => undefined);
    showToast(t('act.removeFailed', { name, err: errorText(failure) }));
    return;
  }
  delete app.runtime[id];
  removedNames.delete(id);
  dismissToastFor(id);
  await refreshState().catch(() => undefined);
}

removalCommit.run = commitRemoval;

export async function removeWithUndo(id: string): Promise<void> {
  const service = serviceOf(id);
  if (!service || pendingRemovals.has(id)) return;
  removedNames.set(id, service.name);
  pendingRemovals.add(id);
  await api.holdRemoval(id, true).catch(() => undefined);
  await sleepService(id, true);
  await refreshState().catch(() => undefined);
  if (ui.peek === id) ui.peek = null;
  ui.view = 'service';
  const state = app.s;
  if (state) {
    const listed = visibleServices(state);
    if (!state.activeService || !listed.some((s) => s.id === state.activeService)) {
      const next = listed.find((s) => s.enabled);
      if (next) await showService(next.id);
    } else await showService(state.activeService);
  }
  showToast(t('act.removed', { name: service.name }), true, {
    label: t('act.undo'),
    id,
    pending: true,
    run: () => void undoRemove(id),
  });
}

export async function undoRemove(id: string): Promise<boolean> {
  if (!pendingRemovals.undo(id)) return false;
  const name = removedNames.get(id) ?? '';
  removedNames.delete(id);
  await api.holdRemoval(id, false).catch(() => undefined);
  await refreshState().catch(() => undefined);
  announce(t('act.back', { name }));
  return true;
}
