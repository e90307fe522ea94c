// Tells the core where the service page may show, what lies behind it and when the chrome covers it. The core
// places the native views from these calls alone, so each goes out whenever what it says changes.
import { tick, untrack } from 'svelte';
import { api } from './api';
import { blurSnapshot, decodeImage } from './blur';
import { attempt, change } from './client';
import { cardService, visibleServices } from './derived';
import { inApp } from './host';
import {
  animationKey,
  backdrop,
  backdropRgb,
  clampSidebarWidth,
  covered,
  effectiveWidth,
  isNarrow,
  largestWidth,
  layoutRect,
  scaleRect,
  sidebarInset,
  sidebarMode,
  SLIDE_MS,
  toastHole,
  toastMode,
  type StageFacts,
  type StageRect,
  type ToastBox,
} from './stage';
import { app, ui } from './stores.svelte';
import { t } from './text';

function facts(): StageFacts {
  const state = app.s;
  const visible = state ? visibleServices(state) : [];
  const card = state ? cardService(state, ui.peek) : null;
  const compact = sidebarMode(stage.windowWidth, state?.settings.sidebar) === 'compact';
  return {
    inApp,
    locked: app.locked,
    serviceView: ui.view === 'service',
    hasServices: (state?.services.length ?? 0) > 0,
    anyVisible: visible.length > 0,
    anyEnabledVisible: visible.some((s) => s.enabled),
    peeked: ui.peek !== null,
    cardEnabled: card?.enabled === true,
    cardReady: !!card && app.runtime[card.id]?.status === 'ready',
    palette: ui.palette,
    wsMenu: ui.wsMenu,
    compact,
    mediaAsk: app.media !== null,
    importShown: !!ui.importAsk || !!ui.ferdiumStep || !!ui.badgeCard,
    findShown: ui.find,
    // A core that does not say it cannot cut the page is taken to be one that can.
    cutOut: state?.cutOut !== false,
  };
}

class Stage {
  windowWidth = $state(0);
  windowHeight = $state(0);
  // The toast's measured box while one shows, the find bar's height while it shows.
  toastBox = $state<ToastBox | null>(null);
  findHeight = $state<number | null>(null);
  // A drag of the sidebar's edge under way.
  sizing = $state(false);

  ready = $derived(app.s !== null);
  mode = $derived(sidebarMode(this.windowWidth, app.s?.settings.sidebar));
  largest = $derived(largestWidth(this.windowWidth));
  stored = $derived(clampSidebarWidth(app.s?.settings.sidebarWidth));
  width = $derived(effectiveWidth(this.windowWidth, app.s?.settings.sidebarWidth, ui.sbDrag));
  inset = $derived(sidebarInset(this.mode, this.width));
  facts = $derived(facts());
  covered = $derived(covered(this.facts));
  backdrop = $derived(backdrop(this.facts));
  toastMode = $derived(toastMode(this.facts));
  zoom = $derived.by(() => {
    const zoom = app.s?.settings.uiZoom;
    return typeof zoom === 'number' && Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
  });
}

export const stage = new Stage();

// The stage rect to send now, or null while it cannot be known yet.
function currentRect(): StageRect | null {
  if (!stage.ready) return null;
  const findShown = ui.find;
  if (findShown && stage.findHeight === null) return null;
  const toast = ui.toast ? stage.toastMode : null;
  const box = stage.toastBox;
  // A strip toast not measured yet would move the page twice.
  if (toast === 'strip' && !box) return null;
  const base = { inset: stage.inset, toastHeight: box?.height ?? 0, findShown, findHeight: stage.findHeight ?? 0 };
  const rect = layoutRect({ ...base, toastMode: toast });
  if (toast === 'cut') {
    const hole = toastHole(layoutRect({ ...base, toastMode: null }), stage.windowWidth, box);
    if (hole) rect.hole = hole;
  }
  return scaleRect(rect, stage.zoom);
}

let lastRect = '';
let lastKey: string | null = null;

function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function sendLayout(rect: StageRect): void {
  const key = animationKey(stage.mode, ui.find, app.s?.settings.sidebarWidth);
  const text = JSON.stringify(rect);
  if (text === lastRect) {
    // The core already has this rect; a later change must not slide for a key it has already seen (the
    // width saved at the end of a drag).
    lastKey = key;
    return;
  }
  const slide = lastKey !== null && key !== lastKey && !reducedMotion() && ui.sbDrag === null;
  lastRect = text;
  lastKey = key;
  // A core without the stage answers that it lacks it; the page then stays where the core put it.
  api.setLayout(rect, slide ? SLIDE_MS : 0).catch(() => undefined);
}

let lastRgb = '';

// The colour behind the views: the body's, after every look change.
export function sendBackdrop(): void {
  if (!stage.ready || typeof document === 'undefined') return;
  const rgb = backdropRgb(getComputedStyle(document.body).backgroundColor);
  if (!rgb || JSON.stringify(rgb) === lastRgb) return;
  lastRgb = JSON.stringify(rgb);
  api.setBackdrop(rgb).catch(() => undefined);
}

interface OverlayShot {
  image?: unknown;
  blurred?: unknown;
  gen?: unknown;
}

let overlayGen = 0;

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

async function changeOverlay(open: boolean, wantsBackdrop: boolean): Promise<void> {
  const gen = ++overlayGen;
  if (open) ui.shot = null;
  let answer: OverlayShot | null;
  try {
    answer = (await api.setOverlay(open, wantsBackdrop)) as OverlayShot | null;
  } catch {
    return;
  }
  if (gen !== overlayGen) return;
  if (!open) {
    ui.shot = null;
    return;
  }
  if (!answer || typeof answer.image !== 'string') return;
  let picture: string;
  try {
    if (answer.blurred === true) {
      await decodeImage(answer.image);
      picture = answer.image;
    } else picture = await blurSnapshot(answer.image);
  } catch {
    // A picture that does not decode is not shown, so the core keeps the page on screen.
    return;
  }
  if (gen !== overlayGen) return;
  ui.shot = picture;
  await tick();
  await nextFrame();
  await nextFrame();
  // A change during those frames took the picture down again: the core must not hide the page for it.
  if (gen !== overlayGen) return;
  api.backdropPainted(answer.gen).catch(() => undefined);
}

export async function saveSettings(patch: Record<string, unknown>): Promise<void> {
  const settings = app.s?.settings;
  if (!settings) return;
  await attempt(t('toast.settingsFailed'), change(api.updateSettings(JSON.parse(JSON.stringify({ ...settings, ...patch })))));
}

let installed = false;

export function installStage(): void {
  if (installed) return;
  installed = true;
  stage.windowWidth = window.innerWidth;
  stage.windowHeight = window.innerHeight;
  window.addEventListener('resize', () => {
    stage.windowWidth = window.innerWidth;
    stage.windowHeight = window.innerHeight;
  });
  // The network is back: pages that failed to load get another try.
  window.addEventListener('online', () => void api.retryFailed().catch(() => undefined));
  $effect.root(() => {
    $effect(() => {
      ui.narrow = isNarrow(stage.windowWidth);
    });
    $effect(() => {
      const rect = currentRect();
      if (rect) untrack(() => sendLayout(rect));
    });
    $effect(() => {
      if (!stage.ready) return;
      const open = stage.covered;
      const wantsBackdrop = stage.backdrop;
      untrack(() => void changeOverlay(open, wantsBackdrop));
    });
    $effect(() => {
      // The sidebar folded (the window narrowed, the setting changed): a drag of its edge ends unsaved.
      if (stage.mode === 'compact' && untrack(() => stage.sizing)) {
        stage.sizing = false;
        ui.sbDrag = null;
      }
    });
  });
}
