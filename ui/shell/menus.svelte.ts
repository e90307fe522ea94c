// Native pop-up menus: the chrome sends the whole tree and the point, the core shows the desktop's menu and
// answers the picked item's id (null when the menu closed without a pick).
import { invokeCommand } from './api';
import {
  copyUrl,
  duplicateService,
  openInBrowser,
  reloadService,
  saveService,
  sleepService,
  toggleService,
  wakeService,
} from './actions';
import { switchWorkspace } from './client';
import { unreadTotals } from './derived';
import { comboText } from './keys';
import { app, ui } from './stores.svelte';
import { stage } from './stageSync.svelte';
import { t } from './text';
import type { AppState, RuntimeStatus, Service } from './types';
import { openDetails, openWorkspaceEditor, openSettingsSection } from './views';

export type MenuEntry =
  | '-'
  | { id: string; text: string; checked?: boolean; enabled?: boolean }
  | { text: string; items: MenuEntry[]; enabled?: boolean };

// "&" marks an access key on the desktop; a name's own "&" must show as itself.
export function menuText(text: string): string {
  return text.replace(/&/g, '&&');
}

// Opens the menu at a point of the page (CSS pixels); answers the picked id or null.
export async function popupMenu(items: MenuEntry[], x: number, y: number): Promise<string | null> {
  const zoom = stage.zoom;
  const picked = await invokeCommand<unknown>('menu|popup', { items, x: x * zoom, y: y * zoom });
  return typeof picked === 'string' ? picked : null;
}

export function isAsleepNow(runtime: RuntimeStatus | undefined): boolean {
  return !runtime || runtime.status === 'hibernated';
}

export function serviceMenu(service: Service, runtime: RuntimeStatus | undefined, state: AppState): MenuEntry[] {
  const asleep = isAsleepNow(runtime);
  const on = service.enabled;
  const items: MenuEntry[] = [
    { id: 'reload', text: t('menu.reload'), enabled: on && !asleep },
    asleep ? { id: 'wake', text: t('menu.wake'), enabled: on } : { id: 'sleep', text: t('menu.sleep') },
  ];
  if (on) items.push({ id: 'keepAwake', text: t('menu.keepAwake'), checked: service.keepAwake });
  items.push(
    '-',
    { id: 'notifications', text: service.notifications ? t('menu.notificationsOff') : t('menu.notificationsOn') },
    { id: 'muted', text: service.muted ? t('sb.unmute') : t('sb.mute') },
    '-',
    {
      text: t('menu.workspaces'),
      items: [
        ...state.workspaces.map((w) => ({
          id: `ws:${w.id}`,
          text: menuText(w.name),
          checked: service.workspaceIds.includes(w.id),
        })),
        ...(state.workspaces.length ? (['-'] as MenuEntry[]) : []),
        { id: 'newWorkspace', text: t('menu.newWorkspace') },
      ],
    },
    '-',
    { id: 'details', text: t('menu.details') },
    { id: 'key', text: service.key ? t('menu.changeKey', { key: comboText(service.key) }) : t('menu.setKey') },
    { id: 'rename', text: t('menu.rename') },
    { id: 'duplicate', text: t('menu.duplicate') },
    '-',
    { id: 'browser', text: t('menu.browser') },
    { id: 'copyUrl', text: t('menu.copyUrl') },
    '-',
    { id: 'enabled', text: on ? t('menu.disable') : t('menu.enable') },
    { id: 'remove', text: t('menu.remove') },
  );
  return items;
}

// Carries out a pick of the service menu.
export async function runServiceMenu(id: string, picked: string): Promise<void> {
  const service = app.s?.services.find((s) => s.id === id);
  if (!service) return;
  if (picked.startsWith('ws:')) {
    const ws = picked.slice(3);
    const ids = service.workspaceIds.includes(ws)
      ? service.workspaceIds.filter((w) => w !== ws)
      : [...service.workspaceIds, ws];
    await saveService(service, { workspaceIds: ids });
    return;
  }
  switch (picked) {
    case 'reload':
      await reloadService(id);
      break;
    case 'wake':
      await wakeService(id);
      break;
    case 'sleep':
      await sleepService(id);
      break;
    case 'keepAwake':
    case 'notifications':
    case 'muted':
    case 'enabled':
      await toggleService(id, picked);
      break;
    case 'newWorkspace':
      openWorkspaceEditor(id);
      break;
    case 'details':
      openDetails(id);
      break;
    case 'key':
      ui.focusKey = true;
      openDetails(id);
      break;
    case 'rename':
      ui.focusName = true;
      openDetails(id);
      break;
    case 'duplicate':
      await duplicateService(id);
      break;
    case 'browser':
      await openInBrowser(id);
      break;
    case 'copyUrl':
      await copyUrl(id);
      break;
    case 'remove':
      openDetails(id, true);
      break;
  }
}

export const menuOpen = $state({ id: null as string | null });

export async function openServiceMenu(id: string, x: number, y: number): Promise<void> {
  const state = app.s;
  const service = state?.services.find((s) => s.id === id);
  if (!state || !service) return;
  menuOpen.id = id;
  let picked: string | null = null;
  try {
    picked = await popupMenu(serviceMenu(service, app.runtime[id], state), x, y);
  } catch {
    picked = null;
  } finally {
    if (menuOpen.id === id) menuOpen.id = null;
  }
  if (picked) await runServiceMenu(id, picked);
}

export interface WorkspaceEntry {
  id: string | null;
  name: string;
  unread: number;
  attention: boolean;
  key: string | null; // mod+alt+0 … mod+alt+9 for the first ten
  active: boolean;
}

export function workspaceEntries(state: AppState, runtime: Record<string, RuntimeStatus>): WorkspaceEntry[] {
  const list = [{ id: null as string | null, name: t('ws.all') }, ...state.workspaces.map((w) => ({ id: w.id, name: w.name }))];
  return list.map((w, i) => {
    const totals = unreadTotals(state, runtime, w.id);
    return {
      ...w,
      unread: totals.unread,
      attention: totals.attention,
      key: i < 10 ? `mod+alt+${i}` : null,
      active: (state.activeWorkspace ?? null) === w.id,
    };
  });
}

export function workspaceMenu(entries: WorkspaceEntry[]): MenuEntry[] {
  return [
    ...entries.map((w) => {
      let text = menuText(w.name);
      if (w.unread > 0) text += ' · ' + t('ws.unread', { n: w.unread });
      else if (w.attention) text += ' · ' + t('ws.activity');
      if (w.key) text += '\t' + comboText(w.key);
      return { id: w.id ? `ws:${w.id}` : 'ws:', text, checked: w.active };
    }),
    '-',
    { id: 'newWorkspace', text: t('menu.newWorkspace') },
    { id: 'manage', text: t('menu.manageWorkspaces') },
  ];
}

export async function runWorkspacePick(picked: string): Promise<void> {
  if (picked === 'newWorkspace') openWorkspaceEditor('');
  else if (picked === 'manage') openSettingsSection('workspaces');
  else if (picked.startsWith('ws:')) await switchWorkspace(picked.slice(3) || null);
}

export async function openWorkspaceMenu(x: number, y: number): Promise<void> {
  const state = app.s;
  if (!state) return;
  let picked: string | null = null;
  try {
    picked = await popupMenu(workspaceMenu(workspaceEntries(state, app.runtime)), x, y);
  } catch {
    picked = null;
  }
  if (picked) await runWorkspacePick(picked);
}
