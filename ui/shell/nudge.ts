// The nudge that asks for an unread marker on a custom service that never reports a count: after two minutes
// on screen without one, a note toast offers to pick the badge on the page.
import { api, errorText } from './api';
import { clientHooks, showService } from './client';
import { app, ui } from './stores.svelte';
import { readStored, STORAGE_KEYS, writeStored } from './storage';
import { t } from './text';
import { showToast } from './toasts';
import type { RuntimeStatus, Service } from './types';
import { openDetails } from './views';

export const NUDGE_TICK_MS = 5_000;
export const NUDGE_AFTER_MS = 120_000;

export interface NudgeMemory {
  onScreen: Record<string, number>;
  counting: Set<string>;
  nudged: Set<string>;
}

export interface NudgeFacts {
  services: readonly Service[];
  runtime: Record<string, RuntimeStatus>;
  activeId: string | null;
  onScreen: boolean; // the service view in front, no palette or peek, not locked, the page visible
  capturing: boolean; // some service uses camera, microphone or screen
  toastShown: boolean;
}

function candidate(s: Service): boolean {
  return s.recipeId === 'custom' && !s.unreadSelector;
}

// Whether the tick has anything left to do.
export function nudgeWanted(services: readonly Service[], memory: NudgeMemory): boolean {
  return services.some((s) => candidate(s) && !memory.counting.has(s.id) && !memory.nudged.has(s.id));
}

// One tick: answers the service to nudge now, if any, and updates the memory.
export function nudgeTick(facts: NudgeFacts, memory: NudgeMemory, tickMs = NUDGE_TICK_MS): Service | null {
  for (const s of facts.services) {
    const r = facts.runtime[s.id];
    if (s.recipeId === 'custom' && ((r?.unread ?? 0) > 0 || r?.attention)) memory.counting.add(s.id);
  }
  const active = facts.services.find((s) => s.id === facts.activeId);
  if (!active || active.recipeId !== 'custom') return null;
  if (facts.runtime[active.id]?.status !== 'ready' || !facts.onScreen || facts.capturing) return null;
  memory.onScreen[active.id] = (memory.onScreen[active.id] ?? 0) + tickMs;
  if (facts.toastShown || !candidate(active) || memory.counting.has(active.id) || memory.nudged.has(active.id)) return null;
  if (memory.onScreen[active.id] < NUDGE_AFTER_MS) return null;
  memory.nudged.add(active.id);
  return active;
}

function storedNudged(): Set<string> {
  try {
    const list: unknown = JSON.parse(readStored(STORAGE_KEYS.pickNudged) ?? '[]');
    return new Set(Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : []);
  } catch {
    return new Set();
  }
}

const memory: NudgeMemory = { onScreen: {}, counting: new Set(), nudged: new Set() };
let timer: ReturnType<typeof setInterval> | null = null;

function runTick(): void {
  const state = app.s;
  if (!state || document.hidden) return;
  const nudge = nudgeTick(
    {
      services: state.services,
      runtime: app.runtime,
      activeId: state.activeService ?? null,
      onScreen: ui.view === 'service' && !ui.palette && ui.peek === null && !app.locked && !document.hidden,
      capturing: state.services.some((s) => app.runtime[s.id]?.capturing === true),
      toastShown: !!ui.toast,
    },
    memory,
  );
  if (nudge) {
    const existing = new Set(state.services.map((s) => s.id));
    writeStored(STORAGE_KEYS.pickNudged, JSON.stringify([...memory.nudged].filter((id) => existing.has(id))));
    showToast(t('act.nudge', { name: nudge.name }), false, { label: t('act.pickBadge'), run: () => void pickBadge(nudge.id) }, true);
  }
  checkNudge();
}

// Starts or stops the tick as there is something left to nudge; run after state reads and visibility changes.
export function checkNudge(): void {
  const wanted = !!app.s && typeof document !== 'undefined' && !document.hidden && nudgeWanted(app.s.services, memory);
  if (wanted && timer === null) timer = setInterval(runTick, NUDGE_TICK_MS);
  else if (!wanted && timer !== null) {
    clearInterval(timer);
    timer = null;
  }
}

clientHooks.afterStateRead = checkNudge;

export function startNudge(): void {
  for (const id of storedNudged()) memory.nudged.add(id);
  checkNudge();
}

const READY_TRIES = 200;
const READY_STEP_MS = 100;

// Picks the unread marker on the page: the draft waits for the service to be ready, then the page is asked.
export async function pickBadge(id: string): Promise<void> {
  const service = app.s?.services.find((s) => s.id === id);
  if (!service) return;
  ui.pickDraft = {
    id,
    url: service.url,
    userAgent: service.userAgent ?? '',
    css: service.css ?? '',
    script: service.script ?? '',
    scriptOwnSite: service.scriptOwnSite ?? false,
    openHosts: Array.isArray(service.openHosts) ? service.openHosts.join('\n') : '',
    unreadSelector: service.unreadSelector ?? '',
    started: Date.now(),
    armed: false,
  };
  if (!(await showService(id))) return openDetails(id);
  for (let i = 0; i < READY_TRIES && app.runtime[id]?.status !== 'ready'; i++) {
    await new Promise((done) => setTimeout(done, READY_STEP_MS));
    if (app.s?.activeService !== id || (ui.pickDraft as { id?: string } | null)?.id !== id) {
      ui.pickDraft = null;
      return;
    }
  }
  try {
    await api.pickUnread(id);
    if (ui.pickDraft) ui.pickDraft = { ...ui.pickDraft, armed: true };
  } catch (failure) {
    ui.pickDraft = null;
    showToast(t('act.pickFailed', { err: errorText(failure) }));
    openDetails(id);
  }
}
