import { clientHooks, refreshDownloads } from './client';
import { panels, type PanelName } from './panels';
import { ui, type ViewName } from './stores.svelte';
import { t } from './text';
import { showToast } from './toasts';

const PANEL_OF: Partial<Record<ViewName, PanelName>> = {
  settings: 'settings',
  add: 'add',
  details: 'details',
  downloads: 'downloads',
};

export function panelOf(view: ViewName): PanelName | undefined {
  return PANEL_OF[view];
}

// The element that had the focus when a panel opened over the service view; it gets it back when the panel
// closes.
export const panelFocus = { opener: null as Element | null };

// Brings a view to the front; the panel's code is fetched the first time.
export function openView(view: ViewName): void {
  if (!panelOf(ui.view) && typeof document !== 'undefined') panelFocus.opener = document.activeElement;
  ui.palette = false;
  ui.view = view;
  if (view === 'add') ui.addKey += 1;
  if (view === 'downloads') refreshDownloads().catch(() => undefined);
  const panel = panelOf(view);
  if (panel) {
    panels.load(panel).catch(() => {
      if (ui.view !== view) return;
      showToast(t('toast.panelFailed'));
      ui.view = 'service';
    });
  }
}

export function closeView(): void {
  if (ui.palette) ui.palette = false;
  else ui.view = 'service';
}

export function openSettingsSection(section: string, focus = ''): void {
  ui.settingsSection = section;
  ui.settingsFocus = focus;
  openView('settings');
}

export function openWorkspaceEditor(serviceId = ''): void {
  ui.newWs = { svc: serviceId };
  openSettingsSection('workspaces');
}

export function openDetails(id: string, readyToRemove = false): void {
  ui.detailsId = id;
  ui.confirmRemove = readyToRemove;
  openView('details');
}

// The field is focused by the details view once it has opened its section.
export const detailsFocus = { field: '' };

export function openDetailsAt(id: string, field: string): void {
  openDetails(id);
  setTimeout(() => {
    detailsFocus.field = field;
    document.getElementById(field)?.focus();
    document.getElementById(field)?.scrollIntoView({ block: 'center' });
  }, 150);
}

clientHooks.openDetailsAt = openDetailsAt;
