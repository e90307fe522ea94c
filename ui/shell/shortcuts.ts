// What every shortcut does. Key presses in the chrome's page and the `shortcut` events the core relays from
// service pages both end in `runShortcut`, with the default combination of the action (the key map has
// already been applied) or "service:<id>".
import { api } from './api';
import { attempt, refreshState, showService, switchWorkspace } from './client';
import { cardService, lastOtherService, listedServices } from './derived';
import { setShortcutRunner } from './events.svelte';
import {
  comboOfEvent,
  isBareModifier,
  isDisabled,
  isRemapped,
  mayRepeat,
  resolveCombo,
} from './keyMap';
import { reloadService, saveSettings } from './actions';
import { app, recentServices, ui } from './stores.svelte';
import { stage } from './stageSync.svelte';
import { kt } from './text/keys';
import { keepsEscape } from './textField';
import { announce, showToast } from './toasts';
import type { Service } from './types';
import { closeView, openDetails, openSettingsSection, openView } from './views';

export const HOLD_MS = 400;
export const CYCLE_MS = 400;
export const UI_ZOOM_STEPS = [0.9, 1, 1.1, 1.25, 1.5] as const;

// Keys that do nothing while a permission ask is on screen, so that the ask is not pushed away unseen.
const SWALLOWED_UNDER_ASK = new Set([
  'f1', 'mod+shift+/', 'mod+shift+?', 'mod+shift+j', 'mod+shift+o', 'mod+shift+b', 'mod+`', 'mod+,', 'mod+j',
  'mod+i', 'mod+f', 'ctrl+tab', 'ctrl+shift+tab', 'f6', 'shift+f6', 'shortcuts',
]);

function swallowedUnderAsk(combo: string): boolean {
  return (
    SWALLOWED_UNDER_ASK.has(combo) ||
    /^mod\+[1-9]$/.test(combo) ||
    combo.startsWith('mod+alt+') ||
    combo.startsWith('service:')
  );
}

function serviceKeysMoved(): boolean {
  const settings = app.s?.settings;
  return isRemapped(settings, 'mod+1') || isDisabled(settings, 'service');
}

export function showNumbers(): void {
  if (!app.s || app.locked || serviceKeysMoved()) return;
  ui.numbers = true;
}

function card(): Service | null {
  return app.s ? cardService(app.s, ui.peek) : null;
}

function enabledListed(): Service[] {
  return app.s ? listedServices(app.s).filter((s) => s.enabled) : [];
}

function asleep(id: string): boolean {
  const status = app.runtime[id]?.status;
  return status === undefined || status === 'hibernated';
}

// A card's service the page keys act on: enabled, with the service view in front.
function pageTarget(): Service | null {
  const shown = card();
  return shown?.enabled && ui.view === 'service' ? shown : null;
}

// --- cycling (Ctrl+Tab) ---

const cycle = { target: null as string | null, timer: null as ReturnType<typeof setTimeout> | null };

export function cycleTarget(): string | null {
  return cycle.target;
}

function stopCycleTimer(): void {
  if (cycle.timer !== null) clearTimeout(cycle.timer);
  cycle.timer = null;
}

// Ends a running cycle: shows its target when asked and still fitting, else puts the chrome's copy back.
export function endCycle(show: boolean): void {
  const target = cycle.target;
  stopCycleTimer();
  cycle.target = null;
  if (target === null) return;
  if (show && !app.locked && ui.view === 'service' && !ui.palette) void showService(target);
  else void refreshState().catch(() => undefined);
}

function stepCycle(dir: 1 | -1): boolean {
  const list = enabledListed();
  if (list.length === 0 || !app.s) return false;
  const from = cycle.target ?? app.s.activeService ?? null;
  const at = list.findIndex((s) => s.id === from);
  const next = list[at < 0 ? (dir > 0 ? 0 : list.length - 1) : (at + dir + list.length) % list.length];
  if (cycle.target === null && !asleep(next.id)) {
    void showService(next.id);
    return true;
  }
  // Selected without waking: a held Ctrl+Tab walks past asleep services without loading each one.
  cycle.target = next.id;
  ui.view = 'service';
  ui.palette = false;
  ui.peek = null;
  app.s.activeService = next.id;
  stopCycleTimer();
  cycle.timer = setTimeout(() => endCycle(true), CYCLE_MS);
  return true;
}

// --- focus regions (F6) ---

type Region = { el: () => HTMLElement | null; take: (fromPage: boolean) => boolean };

function focusIn(root: HTMLElement | null, selector: string): boolean {
  const el = root?.querySelector<HTMLElement>(selector);
  if (!el) return false;
  el.focus();
  return document.activeElement === el;
}

const REGIONS: Region[] = [
  {
    el: () => document.querySelector<HTMLElement>('aside.sidebar'),
    take: () => {
      const side = document.querySelector<HTMLElement>('aside.sidebar');
      return focusIn(side, '.service[tabindex="0"]') || focusIn(side, '.add-row');
    },
  },
  {
    el: () => document.querySelector<HTMLElement>('.find'),
    take: () => focusIn(document.querySelector('.find'), 'input'),
  },
  {
    el: () => document.querySelector<HTMLElement>('section.card'),
    take: () => {
      const shown = card();
      if (shown?.enabled && ui.view === 'service' && app.runtime[shown.id]?.status === 'ready') {
        void api.activateService(shown.id, true).catch(() => undefined);
        (document.activeElement as HTMLElement | null)?.blur?.();
        return true;
      }
      const heading = document.querySelector<HTMLElement>('section.card h2');
      if (!heading) return false;
      heading.tabIndex = -1;
      heading.focus();
      return document.activeElement === heading;
    },
  },
];

function moveRegion(dir: 1 | -1, fromPage: boolean): boolean {
  const present = REGIONS.filter((r) => r.el() !== null);
  if (present.length === 0) return false;
  const active = document.activeElement;
  let at = fromPage
    ? present.findIndex((r) => r === REGIONS[2])
    : present.findIndex((r) => !!active && r.el()?.contains(active));
  if (at < 0) at = dir > 0 ? -1 : present.length;
  for (let step = 1; step <= present.length; step++) {
    const region = present[(((at + dir * step) % present.length) + present.length) % present.length];
    if (region.take(fromPage)) return true;
  }
  return true;
}

// --- the actions ---

function nextUnread(): Service | undefined {
  const list = app.s ? listedServices(app.s) : [];
  const from = list.findIndex((s) => s.id === card()?.id);
  for (let step = 1; step <= list.length; step++) {
    const s = list[(from + step + list.length) % list.length];
    if (s.enabled && s.badge && (app.runtime[s.id]?.unread ?? 0) > 0 && s.id !== card()?.id) return s;
  }
  return undefined;
}

async function zoom(service: Service, dir: number): Promise<void> {
  const answer = await attempt(kt('key.zoomFailed'), api.zoomService(service.id, dir));
  if (typeof answer !== 'number') return;
  const record = app.s?.services.find((s) => s.id === service.id);
  if (record) record.zoom = answer;
  announce(kt('key.zoom', { p: `${Math.round(answer * 100)}%` }));
}

// One step along the interface sizes, from the current one (or from 1 when the value is none of them).
export function uiZoomStep(current: unknown, dir: 1 | -1): number {
  const steps: readonly number[] = UI_ZOOM_STEPS;
  const at = typeof current === 'number' && steps.includes(current) ? steps.indexOf(current) : steps.indexOf(1);
  return steps[Math.min(steps.length - 1, Math.max(0, at + dir))];
}

async function print(service: Service): Promise<void> {
  const status = app.runtime[service.id]?.status;
  if (status === 'loading') {
    showToast(kt('key.stillLoading', { name: service.name }));
    return;
  }
  if (status !== 'ready') return;
  const answer = await attempt(kt('key.printFailed'), api.printService(service.id));
  if (answer === false) showToast(kt('key.cantPrint'));
}

async function toggleFullscreen(): Promise<void> {
  const answer = await attempt(kt('key.fullscreenFailed'), api.fullscreen(true));
  if (typeof answer === 'boolean') ui.fullscreen = answer;
}

function pressFindButton(label: string): boolean {
  const button = document.querySelector<HTMLButtonElement>(`.find button[aria-label="${label}"]`);
  if (!button) return false;
  button.click();
  return true;
}

// The open palette's own toggle; the palette registers it so that closing goes through its focus return.
export const paletteHooks = { toggle: (): void => void (ui.palette = !ui.palette) };

function escape(): boolean {
  if (ui.menu) {
    ui.menu = null;
    return true;
  }
  if (ui.wsMenu) {
    ui.wsMenu = false;
    return true;
  }
  if (ui.palette) {
    ui.palette = false;
    return true;
  }
  if (ui.view !== 'service') {
    closeView();
    return true;
  }
  return false;
}

export function runShortcut(combo: string, fromPage = false): boolean {
  if (combo === 'mod+hold') {
    showNumbers();
    return true;
  }
  if (fromPage) delete document.documentElement.dataset.pointer;
  if (!isBareModifier(combo)) ui.numbers = false;
  // Pages send it after each key they hand over (Ctrl+Tab included), so it must not end a cycle: the cycle's
  // timer shows the target once the keys stop.
  if (combo === 'mod+release') return true;
  if (combo === 'mod+q') {
    void api.quitApp().catch(() => undefined);
    return true;
  }
  const state = app.s;
  if (!state || app.locked) return false;
  if (app.media && ui.view === 'service' && !ui.palette && swallowedUnderAsk(combo)) return true;
  if (combo !== 'ctrl+tab' && combo !== 'ctrl+shift+tab' && !isBareModifier(combo)) endCycle(false);

  if (combo.startsWith('service:')) {
    const id = combo.slice('service:'.length);
    if (!state.services.some((s) => s.id === id)) return false;
    void showService(id);
    return true;
  }
  let m = /^mod\+([1-9])$/.exec(combo);
  if (m) {
    const target = enabledListed()[Number(m[1]) - 1];
    if (target) void showService(target.id);
    return true;
  }
  m = /^mod\+alt\+([0-9])$/.exec(combo);
  if (m) {
    const n = Number(m[1]);
    if (n === 0) void switchWorkspace(null);
    else if (state.workspaces[n - 1]) void switchWorkspace(state.workspaces[n - 1].id);
    return true;
  }
  const settings = state.settings;
  const shown = pageTarget();
  switch (combo) {
    case 'mod+alt+pagedown':
    case 'mod+alt+pageup': {
      const ring = [null, ...state.workspaces.map((w) => w.id)];
      const at = Math.max(0, ring.indexOf(state.activeWorkspace ?? null));
      const dir = combo.endsWith('pagedown') ? 1 : -1;
      void switchWorkspace(ring[(at + dir + ring.length) % ring.length]);
      return true;
    }
    case 'ctrl+tab':
      return stepCycle(1);
    case 'ctrl+shift+tab':
      return stepCycle(-1);
    case 'mod+shift+p':
      paletteHooks.toggle();
      return true;
    case 'mod+shift+d': {
      const on = settings.dnd !== true;
      void saveSettings({ dnd: on }).then((done) => done && announce(kt(on ? 'key.dndOn' : 'key.dndOff')));
      return true;
    }
    case 'mod+shift+m': {
      const on = settings.muteAll !== true;
      void saveSettings({ muteAll: on }).then((done) => done && announce(kt(on ? 'key.muted' : 'key.soundBack')));
      return true;
    }
    case 'mod+`': {
      const last = lastOtherService(state, recentServices.ids, card()?.id ?? null);
      if (!last) return false;
      void showService(last);
      return true;
    }
    case 'f11':
      void toggleFullscreen();
      return true;
    case 'shortcuts':
    case 'f1':
    case 'mod+shift+/':
      openSettingsSection('shortcuts');
      return true;
    case 'mod+w':
      void api.closeWindow().catch(() => undefined);
      return true;
    case 'mod+shift+j': {
      const next = nextUnread();
      if (next) void showService(next.id);
      return true;
    }
    case 'mod+shift+o':
      openView('add');
      return true;
    case 'mod+j':
      openView('downloads');
      return true;
    case 'mod+shift+b':
      if (ui.narrow) return false;
      void saveSettings({ sidebar: stage.mode === 'compact' ? 'expanded' : 'compact' });
      return true;
    case 'mod+shift+\\':
      if (typeof settings.lock !== 'string' || !settings.lock) return false;
      void api.lockApp().catch(() => undefined);
      return true;
    case 'mod+,':
      openView('settings');
      return true;
    case 'mod+i': {
      const target = card();
      if (!target) return false;
      openDetails(target.id);
      return true;
    }
    case 'mod+f': {
      if (!shown || asleep(shown.id)) return false;
      if (ui.find) {
        const field = document.querySelector<HTMLInputElement>('.find input');
        field?.focus();
        field?.select();
      } else ui.find = true;
      return true;
    }
    case 'mod+g':
      return ui.find && pressFindButton('Next match');
    case 'mod+shift+g':
      return ui.find && pressFindButton('Previous match');
    case 'mod+=':
    case 'mod+shift+=':
    case 'mod+-':
    case 'mod+0': {
      if (!shown) return false;
      void zoom(shown, combo === 'mod+-' ? -1 : combo === 'mod+0' ? 0 : 1);
      return true;
    }
    case 'mod+alt+=':
    case 'mod+alt+-': {
      const next = uiZoomStep(settings.uiZoom, combo === 'mod+alt+=' ? 1 : -1);
      if (next !== settings.uiZoom) {
        void saveSettings({ uiZoom: next }).then(
          (done) => done && announce(kt('key.uiZoom', { p: `${Math.round(next * 100)}%` })),
        );
      }
      return true;
    }
    case 'mod+p':
      if (!shown || ui.palette) return false;
      void print(shown);
      return true;
    case 'mod+r':
      if (!shown) return false;
      void reloadService(shown.id);
      return true;
    case 'mod+[':
    case 'mod+]':
      if (!shown) return false;
      void attempt(kt('key.navigateFailed'), api.navigateService(shown.id, combo === 'mod+[' ? 'back' : 'forward', null));
      return true;
    case 'f6':
      return moveRegion(1, fromPage);
    case 'shift+f6':
      return moveRegion(-1, fromPage);
    case 'escape':
      return escape();
    default:
      return false;
  }
}

// --- the page's own key presses ---

let holdTimer: ReturnType<typeof setTimeout> | null = null;

function hideNumbers(): void {
  if (holdTimer !== null) clearTimeout(holdTimer);
  holdTimer = null;
  ui.numbers = false;
}

export function onKeyDown(event: KeyboardEvent): void {
  if (event.key === 'Control') {
    if (!event.repeat && !event.shiftKey && !event.altKey && !event.metaKey) {
      if (holdTimer !== null) clearTimeout(holdTimer);
      holdTimer = setTimeout(() => {
        holdTimer = null;
        showNumbers();
      }, HOLD_MS);
    }
    return;
  }
  hideNumbers();
  if (event.isComposing || event.keyCode === 229) return;
  if (event.defaultPrevented) return;
  const combo = resolveCombo(app.s?.settings, app.s?.services ?? [], comboOfEvent(event));
  if (combo === null) return;
  if (event.repeat && !mayRepeat(combo)) return;
  if (combo === 'escape') {
    const field = keepsEscape(event.target);
    if (field) {
      if (field.type !== 'search' && field.getAttribute('role') !== 'searchbox') {
        document.querySelector<HTMLElement>('main h1[tabindex="-1"]')?.focus();
      }
      return;
    }
  }
  if (runShortcut(combo, false)) event.preventDefault();
}

function onKeyUp(event: KeyboardEvent): void {
  if (event.key !== 'Control') return;
  hideNumbers();
  endCycle(true);
}

let installed = false;

// One listener on the window for the chrome's own key presses; the same actions serve the pages' keys.
export function installKeys(): () => void {
  setShortcutRunner((combo) => void runShortcut(typeof combo === 'string' ? combo : '', true));
  if (installed) return () => undefined;
  installed = true;
  const hidden = () => document.hidden && hideNumbers();
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('pointerdown', hideNumbers, { capture: true, passive: true });
  window.addEventListener('blur', hideNumbers);
  document.addEventListener('visibilitychange', hidden);
  return () => {
    installed = false;
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('pointerdown', hideNumbers, { capture: true });
    window.removeEventListener('blur', hideNumbers);
    document.removeEventListener('visibilitychange', hidden);
  };
}
