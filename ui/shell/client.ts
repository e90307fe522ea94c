import { api, errorText } from './api';
import { pendingRemovals } from './deferred';
import { loadGlyphs } from './recipes';
import { sidebarOrder } from './derived';
import {
  app,
  asleepSince,
  everAwake,
  recentServices,
  sessionState,
  slowLoading,
  systemLook,
  ui,
  type ToastAction,
} from './stores.svelte';
import { STORAGE_KEYS, writeStored } from './storage';
import { t } from './text';
import { announce, dismissToastFor, showToast } from './toasts';
import type { AppState, DownloadRow, RuntimeStatus, Service } from './types';

export const SLOW_LOADING_MS = 600;

// What the client asks of modules above it, each handed in by its module as it loads: the unread-marker nudge
// follows every state read, and opening a service's details at a field is the views' business.
export const clientHooks: { afterStateRead: () => void; openDetailsAt: (id: string, field: string) => void } = {
  afterStateRead: () => undefined,
  openDetailsAt: () => undefined,
};

// Awaits a call; a failure becomes the toast "{what}: {error}" and the result nothing.
export async function attempt<T>(what: string, call: Promise<T>): Promise<T | undefined> {
  try {
    return await call;
  } catch (failure) {
    showToast(t('fail.line', { what, error: errorText(failure) }));
    return undefined;
  }
}

// Runs a state-changing command, then re-reads the state; answers the command's result.
export async function change<T>(call: Promise<T>): Promise<T> {
  const result = await call;
  await refreshState();
  return result;
}

let firstRead = true;
export const firstSeen = { hardwareAcceleration: undefined as boolean | undefined, allIds: [] as string[] };

export async function refreshSystemAccent(): Promise<void> {
  try {
    const accent: unknown = await api.systemAccent();
    if (typeof accent === 'string') systemLook.accent = accent;
    else if (accent && typeof accent === 'object') {
      const look = accent as { accent?: unknown; contrast?: unknown };
      if (typeof look.accent === 'string') systemLook.accent = look.accent;
      systemLook.contrast = look.contrast === true;
    }
  } catch {
    // The look keeps the accent of the settings.
  }
}

// `asked` is a get_state already sent (the start-up sends it beside other calls); otherwise it is sent now.
// Every state waits for the recipe glyphs (at once after the first), so that no icon is drawn first without its
// glyph; the answers still apply in the order they were asked.
export async function refreshState(asked?: Promise<unknown>): Promise<void> {
  const [answer] = await Promise.all([asked ?? api.getState(), loadGlyphs()]);
  const state = answer as AppState;
  if (firstRead) {
    firstRead = false;
    firstSeen.hardwareAcceleration = state.settings?.hardwareAcceleration;
    void refreshSystemAccent();
  }
  if (state.activeWorkspace && state.activeWorkspace !== sessionState.lastWs) {
    sessionState.lastWs = state.activeWorkspace;
    writeStored(STORAGE_KEYS.lastWorkspace, state.activeWorkspace);
  }
  firstSeen.allIds = state.services.map((s) => s.id);
  app.s = { ...state, services: state.services.filter((s) => !pendingRemovals.has(s.id)) };
  clientHooks.afterStateRead();
}

// `runtime` events counted as they arrive: a get_runtime answer that comes after an event for a service it was
// asked before must not put back that service's older status (a wake's "ready" would be lost until the next
// event).
let runtimeEvents = 0;
const runtimeEventAt = new Map<string, number>();

export function receiveRuntime(status: RuntimeStatus): void {
  if (status && typeof status.id === 'string') runtimeEventAt.set(status.id, ++runtimeEvents);
  applyRuntime(status);
}

export async function refreshRuntime(): Promise<void> {
  const asked = runtimeEvents;
  const list = (await api.getRuntime()) as RuntimeStatus[];
  if (!Array.isArray(list)) return;
  for (const status of list) {
    if ((runtimeEventAt.get(status?.id) ?? 0) <= asked) applyRuntime(status);
  }
}

// Each read takes a ticket; an answer applies only while its ticket is the newest, so a late answer never
// overwrites a newer list (a later read, or a `downloads` event).
let downloadsTicket = 0;

export function takeDownloadsTicket(): number {
  return ++downloadsTicket;
}

export async function refreshDownloads(): Promise<void> {
  const ticket = takeDownloadsTicket();
  const rows = (await api.getDownloads()) as DownloadRow[];
  if (ticket === downloadsTicket && Array.isArray(rows)) app.downloads = rows;
}

export function receiveDownloads(rows: DownloadRow[]): void {
  takeDownloadsTicket();
  app.downloads = Array.isArray(rows) ? rows : [];
}

const slowTimers = new Map<string, ReturnType<typeof setTimeout>>();

function markStatus(id: string, before: string | undefined, now: string): void {
  if (now !== 'hibernated') everAwake[id] = true;
  if (now === 'ready') delete sessionState.openFail[id];
  if (now === 'hibernated') {
    if (before !== undefined && before !== 'hibernated') asleepSince[id] = Date.now();
  } else delete asleepSince[id];
  if (before === now) return;
  const pending = slowTimers.get(id);
  if (pending !== undefined) clearTimeout(pending);
  slowTimers.delete(id);
  if (before === 'loading') delete slowLoading[id];
  if (now === 'loading') {
    slowTimers.set(
      id,
      setTimeout(() => {
        slowTimers.delete(id);
        if (app.runtime[id]?.status === 'loading') slowLoading[id] = true;
      }, SLOW_LOADING_MS),
    );
  }
  const draft = ui.pickDraft as { id?: string; armed?: boolean } | null;
  if (before === 'ready' && draft?.id === id && draft.armed) ui.pickDraft = null;
}

// Google's account page that refuses to sign in inside an embedded browser.
export function isGoogleSigninRejection(address: string | undefined): boolean {
  if (!address) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:' || url.hostname.toLowerCase() !== 'accounts.google.com') return false;
  return /\/signin(?:\/v2)?(?:\/\w+)?\/(?:rejected|deniedsignin)(?:[/?#]|$)/i.test(url.pathname);
}

function shownId(): string | null {
  const state = app.s;
  if (!state?.activeService) return null;
  return sidebarOrder(state, state.activeWorkspace).includes(state.activeService) ? state.activeService : null;
}

export function applyRuntime(status: RuntimeStatus): void {
  if (!status || typeof status.id !== 'string') return;
  const before = app.runtime[status.id];
  const next: RuntimeStatus = { ...status };
  // An update without a favicon field leaves the one shown; null clears it.
  if (!('favicon' in status) && before && 'favicon' in before) next.favicon = before.favicon;
  markStatus(status.id, before?.status, status.status);
  app.runtime[status.id] = next;

  const shown = shownId() === status.id;
  if (shown && isGoogleSigninRejection(next.url) && !isGoogleSigninRejection(before?.url)) {
    showToast(t('toast.googleSignin'), false, {
      label: t('toast.setUserAgent'),
      run: () => clientHooks.openDetailsAt(status.id, 'userAgent'),
    });
  }
  if (shown && next.unresponsive && !before?.unresponsive) showUnresponsive(status.id);
  if (before?.unresponsive && !next.unresponsive) dismissToastFor(status.id);
}

function serviceOf(id: string): Service | undefined {
  return app.s?.services.find((s) => s.id === id);
}

export function showUnresponsive(id: string): void {
  const service = serviceOf(id);
  let text = t('toast.unresponsive', { name: service?.name || t('toast.thisService') });
  if (service?.private) text += ' ' + t('toast.unresponsivePrivate');
  const action: ToastAction = {
    label: t('toast.reload'),
    id,
    run: () => {
      void attempt(t('toast.reloadFailed'), api.reloadService(id)).then((done) => {
        if (done !== undefined) announce(t('toast.reloading', { name: service?.name ?? '' }));
      });
    },
  };
  showToast(text, false, action);
}

export async function switchWorkspace(id: string | null, keepView = false, show = true): Promise<void> {
  const done = await attempt(
    t('toast.switchFailed'),
    api.setActiveWorkspace(id).then(() => true),
  );
  if (!done) return;
  await refreshState().catch(() => undefined);
  const name = id ? app.s?.workspaces.find((w) => w.id === id)?.name ?? '' : t('shell.allServices');
  announce(id ? t('shell.workspace', { name }) : name);
  if (!show || !app.s) return;
  const state = app.s;
  const list = sidebarOrder(state, state.activeWorkspace);
  if (!state.activeService || !list.includes(state.activeService)) {
    const enabled = list.filter((sid) => serviceOf(sid)?.enabled);
    const target = recentServices.ids.find((r) => enabled.includes(r)) ?? enabled[0];
    if (target) await showService(target, keepView);
    else if (list[0]) ui.peek = list[0];
  }
  if (!keepView) ui.view = 'service';
}

// Shows a service; answers whether it is now shown.
export async function showService(id: string, keepView = false, focus = true): Promise<boolean> {
  const service = serviceOf(id);
  const state = app.s;
  if (!service || !state) return false;
  sessionState.queue = sessionState.queue.filter((q) => q !== id);
  if (state.activeWorkspace && !service.workspaceIds.includes(state.activeWorkspace)) {
    const remembered = sessionState.lastWs;
    const target =
      remembered && service.workspaceIds.includes(remembered) && state.workspaces.some((w) => w.id === remembered)
        ? remembered
        : state.workspaces.find((w) => service.workspaceIds.includes(w.id))?.id ?? null;
    await switchWorkspace(target, true, false);
  }
  if (!keepView) ui.view = 'service';
  ui.palette = false;
  let shown = false;
  if (!service.enabled) {
    ui.peek = id;
  } else {
    ui.peek = null;
    if (app.s) app.s.activeService = id;
    try {
      await api.activateService(id, focus);
      delete sessionState.openFail[id];
      if (app.runtime[id]?.unresponsive) showUnresponsive(id);
      shown = true;
    } catch (failure) {
      sessionState.openFail[id] = true;
      const what = t('toast.openFailed', { name: service.name });
      showToast(t('fail.line', { what, error: errorText(failure) }), false, {
        label: t('toast.tryAgain'),
        run: () => {
          if (serviceOf(id)?.enabled) void showService(id, keepView, focus);
        },
      });
    }
  }
  await refreshState().catch(() => undefined);
  await refreshRuntime().catch(() => undefined);
  return shown;
}

// Opens an address in a service (from a `navigate` of kind open, or the open request), or, without a
// service, puts it into the palette's query.
export async function openAddress(id: string | null | undefined, url: string, action: 'open' | 'url'): Promise<void> {
  if (id) {
    if (await showService(id)) await attempt(t('toast.openLinkFailed'), api.navigateService(id, action, url));
    return;
  }
  ui.palette = false;
  ui.paletteQuery = url;
  queueMicrotask(() => {
    ui.palette = true;
  });
}
