import { pendingRemovals } from './deferred';
import { ui, type ToastAction } from './stores.svelte';

// How long a toast stays while nobody looks at it.
export const NOTE_MS = 60_000;
export const OK_MS = 7_000;
export const PLAIN_MS = 12_000;
export const ANNOUNCE_DELAY_MS = 80;

type HoldReason = 'pointer' | 'focus' | 'hidden';

const holds = new Set<HoldReason>();
let timer: ReturnType<typeof setTimeout> | null = null;
let announceTimer: ReturnType<typeof setTimeout> | null = null;

function lifetime(): number {
  if (ui.toastNote) return NOTE_MS;
  if (ui.toastOk && !ui.toastAction?.pending) return OK_MS;
  return PLAIN_MS;
}

function stopTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

// Starts the dismiss timer from its full time, unless something holds the toast open.
function startTimer(): void {
  stopTimer();
  if (!ui.toast || holds.size > 0) return;
  timer = setTimeout(dismissToast, lifetime());
}

// Says `text` through the polite live region; emptied first so that the same text is read again.
export function announce(text: string): void {
  if (announceTimer !== null) clearTimeout(announceTimer);
  ui.live = '';
  announceTimer = setTimeout(() => {
    announceTimer = null;
    ui.live = text;
  }, ANNOUNCE_DELAY_MS);
}

export function showToast(text: string, ok = false, action: ToastAction | null = null, note = false): void {
  // A hint stays up over a plain success; the success is only said.
  if (ui.toast && ui.toastNote && ok && !note && !action) {
    announce(text);
    return;
  }
  const previous = ui.toastAction;
  if (previous?.pending && previous.id) pendingRemovals.flush(previous.id);
  ui.toast = text;
  ui.toastOk = ok;
  ui.toastNote = note;
  ui.toastAction = action;
  if (ok || note) announce(text);
  else {
    if (announceTimer !== null) clearTimeout(announceTimer);
    announceTimer = null;
    ui.live = '';
  }
  startTimer();
}

export function dismissToast(): void {
  stopTimer();
  ui.toast = '';
  ui.toastOk = false;
  ui.toastNote = false;
  ui.toastAction = null;
}

// Closes the toast when its action belongs to `id` (the service recovered, the removal was committed).
export function dismissToastFor(id: string): void {
  if (ui.toast && ui.toastAction?.id === id) dismissToast();
}

export function holdToast(reason: HoldReason): void {
  holds.add(reason);
  stopTimer();
}

export function releaseToast(reason: HoldReason): void {
  if (!holds.delete(reason)) return;
  if (holds.size === 0) startTimer();
}

// For tests: forget every hold and timer.
export function resetToasts(): void {
  holds.clear();
  dismissToast();
  if (announceTimer !== null) clearTimeout(announceTimer);
  announceTimer = null;
  ui.live = '';
}
