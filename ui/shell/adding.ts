// Adding services: one from the Add service form, several from the welcome screen. Each is created with
// add_service, its options saved with update_service when they differ from what add_service makes, then
// shown; the first service ever added arms the first-use tip.
import { tick } from 'svelte';
import { api, errorText } from './api';
import { refreshState, showService } from './client';
import { formatList } from './format';
import { recipeById, suggestsKeepAwake, type Recipe } from './recipes';
import { app, sessionState } from './stores.svelte';
import { t } from './text';
import { announce, showToast } from './toasts';
import { armFirstTip } from './firstTip';
import { applyLoginOnFirst } from './loginOnFirst';
import type { Brand, Service } from './types';

export interface NewServiceInput {
  recipeId: string;
  name: string;
  url: string;
  workspaceIds: string[];
  brand?: Brand | null;
  private?: boolean;
  // Options that add_service does not take.
  notifications?: boolean;
  keepAwake?: boolean;
}

function record(input: NewServiceInput): Record<string, unknown> {
  const service: Record<string, unknown> = {
    recipeId: input.recipeId,
    name: input.name,
    url: input.url,
    workspaceIds: input.workspaceIds,
  };
  if (input.recipeId === 'custom' && input.brand !== undefined) service.brand = input.brand;
  if (input.private) service.private = true;
  // A plain copy: the values may come from the interface's reactive state.
  return JSON.parse(JSON.stringify(service));
}

// Creates the service and saves its options; rejects with add_service's error text. An options failure is a
// toast: the service stays.
async function create(input: NewServiceInput): Promise<Service> {
  const stored = (await api.addService(record(input))) as Service;
  const changes: Partial<Service> = {};
  if (input.notifications === false && stored.notifications !== false) changes.notifications = false;
  if (input.keepAwake === true && stored.keepAwake !== true) changes.keepAwake = true;
  if (Object.keys(changes).length > 0) {
    try {
      await api.updateService({ ...stored, ...changes });
    } catch {
      showToast(t('adding.optionsFailed', { name: stored.name }));
    }
  }
  sessionState.added[stored.id] = true;
  return stored;
}

let running = 0;

// The new service's item in the sidebar takes the chrome's focus before the service is shown, so that the
// button that opened the adding (gone with the welcome screen or the empty list) never leaves it on nothing;
// showing the service then hands the keyboard to its page.
async function focusItem(id: string): Promise<void> {
  await tick();
  const active = document.activeElement;
  if (active && active !== document.body && active.isConnected && !active.closest('aside.sidebar, .view, .welcome')) return;
  document.querySelector<HTMLElement>(`aside.sidebar .service[data-service="${CSS.escape(id)}"]`)?.focus({ preventScroll: true });
}

// Whether services are being added right now; what follows an add waits for its end.
export function addingNow(): boolean {
  return running > 0;
}

function hadServices(): boolean {
  return (app.s?.services.length ?? 0) > 0;
}

export async function addService(input: NewServiceInput): Promise<Service> {
  running++;
  try {
    const first = !hadServices();
    const stored = await create(input);
    await refreshState().catch(() => undefined);
    await focusItem(stored.id);
    await showService(stored.id);
    announce(t('adding.added', { name: stored.name }));
    if (first) armFirstTip(stored.id);
    return stored;
  } finally {
    running--;
    void applyLoginOnFirst();
  }
}

export interface AddedSeveral {
  added: Service[];
  // One "{name}: {error}" line per failure, with the input that failed.
  failures: { input: NewServiceInput; line: string }[];
}

export async function addServices(inputs: NewServiceInput[]): Promise<AddedSeveral> {
  running++;
  try {
    return await addEach(inputs);
  } finally {
    running--;
    void applyLoginOnFirst();
  }
}

async function addEach(inputs: NewServiceInput[]): Promise<AddedSeveral> {
  const first = !hadServices();
  const added: Service[] = [];
  const failures: AddedSeveral['failures'] = [];
  for (const input of inputs) {
    try {
      added.push(await create(input));
    } catch (failure) {
      failures.push({ input, line: t('adding.failLine', { name: input.name, error: errorText(failure) }) });
    }
  }
  await refreshState().catch(() => undefined);
  if (added.length > 0) {
    sessionState.queue = [...sessionState.queue, ...added.slice(1).map((s) => s.id)];
    await focusItem(added[0].id);
    await showService(added[0].id);
    announce(t('adding.addedMany', { n: added.length }));
    if (first) armFirstTip(added[0].id);
  }
  return { added, failures };
}

// The welcome screen's picks as new services, in the order picked. Chat, then mail and the calendars, are kept
// awake: only as many as `maxBackground` allows when it is 1 to 3.
export function welcomeInputs(ids: readonly string[], maxBackground: unknown, workspaceIds: string[] = []): NewServiceInput[] {
  const picked = ids.map((id) => recipeById(id)).filter((r): r is Recipe => !!r);
  const rank = (r: Recipe) => (r.category === 'chat' ? 0 : suggestsKeepAwake(r) ? 1 : 2);
  const awakeCandidates = picked.filter(suggestsKeepAwake).sort((a, b) => rank(a) - rank(b));
  const limit = typeof maxBackground === 'number' && maxBackground >= 1 && maxBackground <= 3 ? maxBackground : Infinity;
  const awake = new Set(awakeCandidates.slice(0, limit).map((r) => r.id));
  return picked.map((r) => ({
    recipeId: r.id,
    name: r.name,
    url: r.url,
    workspaceIds,
    keepAwake: awake.has(r.id),
  }));
}

// The memory line under the picks.
export function memoryLine(ids: readonly string[], settings: Record<string, unknown> | undefined): string {
  const max = settings?.maxBackground;
  const after = settings?.hibernateAfterMinutes;
  if (typeof max === 'number' && max >= 1 && max <= 3) {
    const awake = welcomeInputs(ids, max).filter((i) => i.keepAwake);
    if (awake.length > 0) return t('welcome.awakeWho', { n: awake.length, who: formatList(awake.map((i) => i.name)) });
  }
  if (typeof max === 'number' && max > 0) return t('welcome.awakeLimit', { n: max });
  if (typeof after === 'number' && after > 0) return t('welcome.awakeAfter', { n: after });
  return '';
}

export function failureText(failures: AddedSeveral['failures']): string {
  return t('welcome.failedSome', { list: failures.map((f) => f.line).join('; ') });
}
