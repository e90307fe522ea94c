// Saving a backup, restoring one and importing from Ferdium: each step a command, the preview and the
// user's answer in between, the outcome as a toast.
import { api } from './api';
import { attempt, refreshState } from './client';
import {
  addLinks,
  backupOutcome,
  ferdiumOutcome,
  isEmptyPreview,
  readSummary,
  type ImportChoice,
  type ImportKind,
  type ImportSummary,
} from './importText';
import { app, sessionState, ui } from './stores.svelte';
import { readStored, STORAGE_KEYS } from './storage';
import { ti } from './text/imports';
import { showToast } from './toasts';
import { openView } from './views';

export interface ImportAsk {
  kind: ImportKind;
  text: string;
  preview: ImportSummary;
}

export interface BadgeEntry {
  id: string;
  name: string;
}

export function importAsk(): ImportAsk | null {
  const ask = ui.importAsk as ImportAsk | null;
  return ask && ask.preview ? ask : null;
}

export function ferdiumStep(): { found: boolean } | null {
  return (ui.ferdiumStep as { found: boolean } | null) ?? null;
}

export function badgeCard(): BadgeEntry[] | null {
  const card = ui.badgeCard as BadgeEntry[] | null;
  return Array.isArray(card) && card.length > 0 ? card : null;
}

export async function saveBackup(): Promise<void> {
  const path = await attempt(ti('backup.saveFailed'), api.exportBackup());
  if (typeof path === 'string' && path) showToast(ti('backup.saved', { path }), true);
}

export async function startRestore(): Promise<void> {
  const text = await attempt(ti('backup.restoreFailed'), api.restoreBackup());
  if (typeof text === 'string' && text) await showPreview('backup', text);
}

export async function startFerdium(): Promise<void> {
  let found = false;
  try {
    found = (await api.ferdiumFound()) === true;
  } catch {
    found = false;
  }
  ui.ferdiumStep = { found };
}

// "Choose export file": the step closes and the core asks for the file or the data folder.
export async function chooseFerdium(): Promise<void> {
  ui.ferdiumStep = null;
  const text = await attempt(ti('import.failed'), api.importFerdium());
  if (typeof text === 'string' && text) await showPreview('ferdium', text);
}

function failureWhat(kind: ImportKind): string {
  return kind === 'backup' ? ti('backup.restoreFailed') : ti('import.failed');
}

function runImport(kind: ImportKind, text: string, choice: ImportChoice | 'preview'): Promise<unknown> {
  return kind === 'backup' ? api.importBackup(text, choice) : api.importFerdiumText(text, choice);
}

export async function showPreview(kind: ImportKind, text: string): Promise<void> {
  const raw = await attempt(failureWhat(kind), runImport(kind, text, 'preview'));
  if (raw === undefined || raw === null) return;
  const preview = readSummary(raw);
  ui.importAsk = { kind, text, preview } satisfies ImportAsk;
  // Nothing to decide: the user only needs to hear how it ended.
  if (isEmptyPreview(preview) && addLinks(preview).length === 0) await answerImport('everything');
}

// A skipped service that the catalogue knows: the user adds it with their own address.
export interface RecipeLink {
  recipe: string;
  name: string;
}

function openAddFor(link: RecipeLink): void {
  ui.addRecipe = link.recipe;
  ui.addName = link.name;
  openView('add');
}

export async function answerImport(choice: ImportChoice | null, link?: RecipeLink): Promise<void> {
  const ask = importAsk();
  ui.importAsk = null;
  if (!ask || !choice) return;
  if (link && isEmptyPreview(ask.preview)) {
    openAddFor(link);
    return;
  }
  const before = new Set((app.s?.services ?? []).map((s) => s.id));
  const raw = await attempt(failureWhat(ask.kind), runImport(ask.kind, ask.text, choice));
  if (raw === undefined) return;
  const result = readSummary(raw);
  await refreshState().catch(() => undefined);
  let text: string;
  if (ask.kind === 'ferdium') {
    const fresh = (app.s?.services ?? []).filter((s) => !before.has(s.id));
    const enabled = fresh.filter((s) => s.enabled);
    sessionState.queue = [...sessionState.queue, ...enabled.map((s) => s.id).filter((id) => !sessionState.queue.includes(id))];
    const websites = fresh.filter((s) => s.recipeId === 'custom').map((s) => ({ id: s.id, name: s.name }));
    if (websites.length > 0 && readStored(STORAGE_KEYS.importBadges) !== '1') ui.badgeCard = websites;
    const next = sessionState.queue
      .map((id) => app.s?.services.find((s) => s.id === id))
      .find((s) => s?.enabled);
    text = ferdiumOutcome(result, next?.name ?? null);
  } else text = backupOutcome(result);
  showToast(text, true);
  if (link) openAddFor(link);
}
