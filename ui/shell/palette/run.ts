// Carries out a palette row, with its confirmation and failure texts.
import { api, errorText } from '../api';
import {
  copyUrl,
  duplicateService,
  moveToWorkspaces,
  openInBrowser,
  reloadAll,
  reloadService,
  saveService,
  saveSettings,
  sleepOthers,
  sleepService,
  toggleService,
  wakeService,
} from '../actions';
import { attempt, openAddress, refreshDownloads, showService, switchWorkspace } from '../client';
import { formatTime } from '../format';
import { isDark } from '../look';
import { runShortcut } from '../shortcuts';
import { app, ui } from '../stores.svelte';
import { kt } from '../text/keys';
import { announce, showToast } from '../toasts';
import type { Service, Settings } from '../types';
import { openDetails, openSettingsSection, openView, openWorkspaceEditor } from '../views';
import type { Act, Row } from './rows';

const PRINT_TRIES = 6;
const PRINT_GAP_MS = 60;

function serviceOf(id: string): Service | undefined {
  return app.s?.services.find((s) => s.id === id);
}

const DONE_TEXT: Partial<Record<string, [string, string?]>> = {
  // [said when the toggle turned it on, said when off]
  reload: ['pal.doneReloaded'],
  wake: ['pal.doneWoken'],
  sleep: ['pal.doneSlept'],
  notifications: ['pal.doneUnmuted', 'pal.doneMuted'],
  keepAwake: ['pal.doneAwake', 'pal.doneNotAwake'],
  enabled: ['pal.doneEnabled', 'pal.doneDisabled'],
};

function confirmDone(what: string, s: Service, nowOn: boolean): void {
  const texts = DONE_TEXT[what];
  if (!texts) return;
  const id = texts.length === 1 || nowOn ? texts[0] : texts[1]!;
  showToast(kt(id, { name: s.name }), true);
}

async function serviceAct(act: Extract<Act, { do: 'service' }>): Promise<void> {
  const s = serviceOf(act.id);
  if (!s) return;
  let done = false;
  switch (act.what) {
    case 'reload':
      done = await reloadService(s.id);
      break;
    case 'wake':
      done = act.confirm ? await showService(s.id, false, false) : await wakeService(s.id);
      break;
    case 'sleep':
      done = await sleepService(s.id, act.confirm);
      break;
    case 'muted':
    case 'darkPages':
    case 'notifications':
    case 'keepAwake':
    case 'enabled':
      done = await toggleService(s.id, act.what);
      break;
    case 'rename':
      ui.focusName = true;
      openDetails(s.id);
      return;
    case 'details':
      openDetails(s.id);
      return;
    case 'browser':
      await openInBrowser(s.id);
      return;
    case 'copyUrl': {
      const current = app.runtime[s.id]?.url;
      if (current && navigator.clipboard) {
        try {
          await navigator.clipboard.writeText(current);
          announce(kt('pal.urlCopied'));
          return;
        } catch {
          // the service's own address below
        }
      }
      await copyUrl(s.id);
      return;
    }
    case 'remove':
      openDetails(s.id, true);
      return;
  }
  if (done && act.confirm) confirmDone(act.what, s, serviceOf(s.id)?.[act.what as keyof Service] === true);
}

async function membership(id: string, ws: string, add: boolean): Promise<void> {
  const s = serviceOf(id);
  const w = app.s?.workspaces.find((x) => x.id === ws);
  if (!s || !w) return;
  const ids = add ? [...s.workspaceIds, ws] : s.workspaceIds.filter((x) => x !== ws);
  if (!(await saveService(s, { workspaceIds: ids }))) return;
  const text = add
    ? kt('pal.addedTo', { name: s.name, ws: w.name })
    : ids.length === 0
      ? kt('pal.removedLast', { name: s.name, ws: w.name })
      : kt('pal.removedFrom', { name: s.name, ws: w.name });
  showToast(text, true);
}

async function printTries(id: string): Promise<void> {
  for (let i = 0; i < PRINT_TRIES; i++) {
    if (ui.view !== 'service' || app.s?.activeService !== id) return;
    try {
      if ((await api.printService(id)) !== false) return;
    } catch (failure) {
      showToast(kt('fail.line', { what: kt('key.printFailed'), error: errorText(failure) }));
      return;
    }
    await new Promise((r) => setTimeout(r, PRINT_GAP_MS));
  }
  showToast(kt('key.cantPrint'));
}

async function pause(kind: string | null): Promise<void> {
  const answer = (await attempt(kt('pal.pauseFailed'), api.pauseNotifications(kind))) as Settings | undefined;
  if (!answer) return;
  if (app.s) app.s.settings = answer;
  const until = answer.dndUntil;
  announce(typeof until === 'number' && until > Date.now() ? kt('pal.pausedTill', { time: formatTime(until) }) : kt('pal.backOn'));
}

async function appAct(what: string): Promise<void> {
  const settings = app.s?.settings;
  switch (what) {
    case 'dnd':
      runShortcut('mod+shift+d');
      return;
    case 'muteAll':
      runShortcut('mod+shift+m');
      return;
    case 'add':
      openView('add');
      return;
    case 'newWs':
      openWorkspaceEditor('');
      return;
    case 'settings':
      openView('settings');
      return;
    case 'downloads':
      openView('downloads');
      return;
    case 'theme':
      await saveSettings({ theme: isDark(settings) ? 'light' : 'dark' });
      return;
    case 'sidebar':
      runShortcut('mod+shift+b');
      return;
    case 'fullscreen':
      runShortcut('f11');
      return;
    case 'backup': {
      try {
        const path = await api.exportBackup();
        if (typeof path === 'string' && path) showToast(kt('pal.backupSaved', { path }), true);
      } catch (failure) {
        showToast(kt('fail.line', { what: kt('pal.backupFailed'), error: errorText(failure) }));
      }
      return;
    }
    case 'reloadAll':
      await reloadAll();
      return;
    case 'sleepOthers':
      await sleepOthers();
      return;
    case 'shortcuts':
      openSettingsSection('shortcuts');
      return;
    case 'about':
      openSettingsSection('about');
      return;
    case 'restart':
      await attempt(kt('pal.restartFailed'), api.restartApp());
      return;
    case 'quit':
      await api.quitApp().catch(() => undefined);
      return;
    case 'lock':
      await api.lockApp().catch(() => undefined);
      return;
  }
}

export async function runAct(act: Act): Promise<void> {
  switch (act.do) {
    case 'show':
      await showService(act.id);
      return;
    case 'workspace':
      await switchWorkspace(act.id);
      return;
    case 'copyCode':
      try {
        const copied = await api.copyCode();
        showToast(copied === true ? kt('pal.codeCopied') : kt('pal.codeExpired'), copied === true);
      } catch {
        showToast(kt('pal.codeFailed'));
      }
      return;
    case 'note':
      await showService(act.id);
      await api.recentNotificationClick(act.seq).catch(() => undefined);
      return;
    case 'clearRecent':
      if ((await attempt(kt('pal.clearRecentFailed'), api.clearRecentNotifications().then(() => true))) === true)
        showToast(kt('pal.recentCleared'), true);
      return;
    case 'shortcut':
      runShortcut(act.combo);
      return;
    case 'service':
      await serviceAct(act);
      return;
    case 'membership':
      await membership(act.id, act.ws, act.add);
      return;
    case 'moveTo': {
      const s = serviceOf(act.id);
      const w = app.s?.workspaces.find((x) => x.id === act.ws);
      if (s && w) await moveToWorkspaces(s.id, [w.id], kt('pal.movedTo', { name: s.name, ws: w.name }));
      return;
    }
    case 'duplicate':
      await duplicateService(act.id);
      return;
    case 'home':
      await attempt(kt('key.navigateFailed'), api.navigateService(act.id, 'home', null));
      return;
    case 'inspect':
      await attempt(kt('pal.inspectFailed'), api.inspectService(act.id));
      return;
    case 'printTries':
      await printTries(act.id);
      return;
    case 'zoom': {
      const answer = await attempt(kt('key.zoomFailed'), api.zoomService(act.id, act.dir));
      const s = serviceOf(act.id);
      if (typeof answer === 'number' && s) {
        s.zoom = answer;
        announce(kt('key.zoom', { p: `${Math.round(answer * 100)}%` }));
      }
      return;
    }
    case 'install':
      app.installing = true;
      try {
        await api.installUpdate();
      } catch (failure) {
        app.installing = false;
        showToast(kt('fail.line', { what: kt('pal.updateFailed'), error: errorText(failure) }));
      }
      return;
    case 'app':
      await appAct(act.what);
      return;
    case 'pause':
      await pause(act.kind);
      return;
    case 'download':
      try {
        await api.openDownload(act.id, act.reveal);
      } catch (failure) {
        showToast(kt('fail.line', { what: kt('pal.openFailed'), error: errorText(failure) }));
      }
      void refreshDownloads().catch(() => undefined);
      return;
    case 'setting':
      openSettingsSection(act.section, act.focus);
      return;
    case 'addRecipe':
      ui.addRecipe = act.recipe;
      openView('add');
      return;
    case 'addAddress':
      ui.addQuery = act.url;
      ui.addCustom = true;
      openView('add');
      return;
    case 'open':
      if (act.here) {
        if (await showService(act.id)) await attempt(kt('key.navigateFailed'), api.navigateService(act.id, 'open', act.url));
      } else await openAddress(act.id, act.url, 'open');
      return;
  }
}

// Rows of a service in these groups close the palette by showing the service.
export function closesByShowing(row: Row): boolean {
  return (row.group === 'services' || row.group === 'recent' || row.group === 'link') && row.act.do !== 'addRecipe' && row.act.do !== 'addAddress';
}
