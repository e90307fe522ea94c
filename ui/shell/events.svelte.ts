import { api } from './api';
import { openAddress, receiveDownloads, receiveRuntime, refreshState, showService } from './client';
import { pendingRemovals } from './deferred';
import { cardService } from './derived';
import { app, heldNotices, lockInfo, ownDarkPages, ui } from './stores.svelte';
import { t } from './text';
import { showToast } from './toasts';
import type { Vars } from './messages';
import { openDetails, openSettingsSection, openView } from './views';

export const HELD_NOTICES = 3;
const SAVE_TROUBLE = 'Ombrix can’t save your changes';

// The key map runs page shortcuts; it registers itself here.
let shortcutRunner: (combo: string) => void = () => undefined;
export function setShortcutRunner(run: (combo: string) => void): void {
  shortcutRunner = run;
}

// The find bar reads these while it is open.
export const findInfo = $state({ id: '', count: 0, pos: 0 });
// The open find bar takes each count and position as it comes, even one equal to the last.
export const findHooks = {
  count: (_id: string, _n: number): void => undefined,
  pos: (_id: string, _n: number): void => undefined,
};

export function holdNotice(text: string): void {
  heldNotices.texts = [...heldNotices.texts, text].slice(-HELD_NOTICES);
}

export function onNotice(text: string): void {
  if (typeof text !== 'string') return;
  if (app.locked) holdNotice(text);
  else if (text.startsWith(SAVE_TROUBLE)) showToast(text, false, null, true);
  else showToast(text);
}

const NOTICE_KEYS = new Set(['flood', 'downloadsRunning', 'downloadsBurst']);

export function onNoticeKey(notice: { key: string; vars?: Record<string, unknown> }): void {
  if (!notice || !NOTICE_KEYS.has(notice.key)) return;
  const vars: Vars = {};
  for (const name of ['name', 'n'] as const) {
    const value = notice.vars?.[name];
    if (typeof value === 'string' || typeof value === 'number') vars[name] = value;
  }
  const text = t(`notice.${notice.key}`, vars);
  if (app.locked) holdNotice(text);
  else showToast(text);
}

export function onNavigate(target: Record<string, unknown>): void {
  const kind = target?.kind;
  if (app.locked && kind !== 'refresh') return;
  switch (kind) {
    case 'settings':
      openSettingsSection(
        typeof target.section === 'string' ? target.section : ui.settingsSection,
        typeof target.focus === 'string' ? target.focus : '',
      );
      break;
    case 'add':
      openView('add');
      break;
    case 'downloads':
      openView('downloads');
      break;
    case 'service':
      if (typeof target.id === 'string' && !pendingRemovals.has(target.id)) void showService(target.id);
      break;
    case 'open':
      if (typeof target.url === 'string')
        void openAddress(typeof target.id === 'string' ? target.id : null, target.url, 'open');
      break;
    default:
      refreshState().catch(() => undefined);
  }
}

export function onLock(on: boolean, byHand: boolean): void {
  app.locked = on;
  lockInfo.byHand = byHand;
  if (!on && heldNotices.texts.length > 0) {
    const text = heldNotices.texts.join(' ');
    heldNotices.texts = [];
    showToast(text);
  }
}

export function onUnreadPicked(pick: { id: string; selector: string }): void {
  const draft = ui.pickDraft as { id?: string; unreadSelector?: string } | null;
  if (!pick || !draft || draft.id !== pick.id) return;
  const card = app.s ? cardService(app.s, ui.peek) : null;
  if (card?.id !== pick.id || ui.view !== 'service') {
    ui.pickDraft = null;
    return;
  }
  if (pick.selector) draft.unreadSelector = pick.selector;
  openDetails(pick.id);
  showToast(t('toast.selectorFilled'), true);
}

type Subscribe = () => Promise<() => void>;

// Every event of the core and what the chrome does with it.
export const SUBSCRIPTIONS: Record<string, Subscribe> = {
  runtime: () => api.onRuntime(receiveRuntime),
  downloads: () => api.onDownloads(receiveDownloads),
  navigate: () => api.onNavigate(onNavigate),
  notice: () => api.onNotice(onNotice),
  'notice-key': () => api.onNoticeKey(onNoticeKey),
  'open-details': () => api.onOpenDetails((id) => openDetails(id)),
  lock: () => api.onLock(onLock),
  'unread-picked': () => api.onUnreadPicked(onUnreadPicked),
  shortcut: () => api.onShortcut((combo) => shortcutRunner(combo)),
  'own-dark': () =>
    api.onOwnDark((mark) => {
      if (mark && typeof mark.id === 'string') ownDarkPages[mark.id] = mark.on === true;
    }),
  media: () =>
    api.onMedia((ask) => {
      // The same ask again is news only when the page widened it (a newer version).
      if (!ask || (app.media?.no === ask.no && (ask.ver ?? 0) <= (app.media?.ver ?? 0))) return;
      ui.palette = false;
      ui.menu = null;
      ui.wsMenu = false;
      ui.view = 'service';
      app.media = ask;
    }),
  'media-end': () =>
    api.onMediaEnd((no) => {
      if (app.media?.no === no) app.media = null;
    }),
  'update-ready': () =>
    api.onUpdate((update) => {
      app.update = update ?? null;
    }),
  'update-gone': () =>
    api.onUpdateGone(() => {
      app.update = null;
    }),
  'update-held': () =>
    api.onUpdateHeld((version) => {
      app.held = typeof version === 'string' ? version : null;
    }),
  'find-count': () =>
    api.onFindCount((id, n) => {
      findInfo.id = id;
      findInfo.count = n;
      findHooks.count(id, n);
    }),
  'find-pos': () =>
    api.onFindPos((id, n) => {
      findInfo.id = id;
      findInfo.pos = n;
      findHooks.pos(id, n);
    }),
};

const subscribed = new Set<string>();

// Subscribes every event not yet in place and waits for all; one that failed is tried again next time.
export async function subscribeAll(): Promise<void> {
  const missing = Object.entries(SUBSCRIPTIONS).filter(([name]) => !subscribed.has(name));
  const results = await Promise.allSettled(
    missing.map(([name, subscribe]) => subscribe().then(() => subscribed.add(name))),
  );
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}
