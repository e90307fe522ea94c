// Preview mode: outside the program the chrome answers from here. Tests steer it through
// window.__ombrixMock (seed a state, override an answer, push events, read every call made), and can get
// hold of it before the first answer by defining window.__ombrixMockReady.

import { COMMAND_METHODS, commandName } from './commands';
import type { Host, HostEvent } from './host';
import { previewReach, type PreviewReach } from './previewReach';
import { app, sessionState, ui } from './stores.svelte';
import { showToast } from './toasts';
import type { AppState, RuntimeStatus } from './types';

type Answer = (args: Record<string, unknown> | undefined) => unknown;

export interface Mock {
  state: AppState;
  runtime: RuntimeStatus[];
  calls: { name: string; args?: Record<string, unknown> }[];
  listens: Record<string, number>;
  override(name: string, answer: Answer | null): void;
  emit(event: string, payload?: unknown): void;
  // The commands the preview answers with more than null, each in the shape the core gives.
  readonly answered: readonly string[];
  // The password of the app lock a test set up (the state itself holds only the marker).
  lockPassword?: string | null;
}

declare global {
  interface Window {
    __ombrixMock?: Mock;
    __ombrixMockReady?: (mock: Mock) => void;
    // What a preview test may look at and do inside the chrome.
    __ombrixChrome?: {
      app: typeof app;
      ui: typeof ui;
      showToast: typeof showToast;
      openView?: PreviewReach['openView'];
      sessionState?: typeof sessionState;
      actions?: PreviewReach['actions'];
    };
  }
}

// A service record with the members the core's records carry, at the values a new service gets.
function sampleService(id: string, name: string, url: string, recipeId: string, workspaceIds: string[]) {
  return {
    id,
    recipeId,
    name,
    url,
    workspaceIds,
    // The core writes null for a service without an icon of its own, which the chrome's type leaves out.
    icon: null as unknown as string | undefined,
    enabled: true,
    notifications: true,
    badge: true,
    keepAwake: false,
    muted: false,
    darkPages: false,
    private: false,
    hideText: false,
    zoom: 1,
    userAgent: null,
    media: 'ask',
    location: 'ask',
    screen: 'ask',
    scriptOff: false,
    scriptOwnSite: false,
    extensions: [],
  };
}

function sampleState(): AppState {
  const service = sampleService;
  return {
    services: [
      service('mail', 'Mail', 'https://mail.example.com/', 'custom', ['work']),
      service('chat', 'Team chat', 'https://chat.example.com/', 'custom', ['work']),
      service('calendar', 'Calendar', 'https://calendar.example.com/', 'custom', ['work', 'home']),
      service('news', 'News', 'https://news.example.org/', 'custom', ['home']),
    ],
    workspaces: [
      { id: 'work', name: 'Work', color: '#7c5cff' },
      { id: 'home', name: 'Home', color: '#2fa36b' },
    ],
    settings: { theme: 'system', accent: '#7c5cff', systemAccent: false, showDisabled: false, sidebar: 'expanded' },
    activeWorkspace: 'work',
    activeService: 'mail',
    platform: 'linux',
  };
}

function sampleRuntime(state: AppState): RuntimeStatus[] {
  return state.services.map((s, i) => ({
    id: s.id,
    status: i === 0 ? 'ready' : 'hibernated',
    unread: i === 1 ? 3 : 0,
    attention: false,
    title: s.name,
    favicon: null,
    url: s.url,
    canBack: false,
    canForward: false,
    away: null,
    audio: false,
    capturing: false,
    sharing: false,
    crashed: false,
    failed: false,
    unresponsive: false,
    warming: false,
  }));
}

export function createMock(): Mock & Host {
  let added = 0;
  const overrides = new Map<string, Answer>();
  const handlers = new Map<string, Set<(message: HostEvent) => void>>();
  // The check the lock commands make against the preview's app lock password.
  const checkCurrent = (current: unknown) => {
    if (mock.state.settings.lock && (current ?? '') !== (mock.lockPassword ?? '')) throw 'That isn’t the current password';
  };

  const defaults: Record<string, Answer> = {
    get_state: () => structuredClone(mock.state),
    get_runtime: () => structuredClone(mock.runtime),
    get_downloads: () => [],
    is_locked: () => false,
    // The core answers whether this answer ended the ask.
    answer_media: () => true,
    activate_service: (args) => {
      mock.state.activeService = String(args?.id);
      return null;
    },
    add_service: (args) => {
      const asked = (args?.service ?? {}) as Record<string, unknown>;
      const id = `svc${++added}`;
      const record = {
        ...sampleService(id, String(asked.name ?? ''), String(asked.url ?? ''), String(asked.recipeId ?? 'custom'), []),
        ...asked,
        id,
        workspaceIds: (asked.workspaceIds as string[] | undefined) ?? [],
      };
      mock.state.services.push(record);
      return structuredClone(record);
    },
    update_service: (args) => {
      const record = args?.service as AppState['services'][number];
      const at = mock.state.services.findIndex((s) => s.id === record?.id);
      if (at < 0) throw 'service not found';
      mock.state.services[at] = structuredClone(record);
      return null;
    },
    update_settings: (args) => {
      mock.state.settings = structuredClone(args?.settings ?? mock.state.settings) as AppState['settings'];
      return null;
    },
    reorder_services: (args) => {
      const ids = (args?.ids as string[] | undefined) ?? [];
      const at = (id: string) => (ids.includes(id) ? ids.indexOf(id) : ids.length);
      mock.state.services.sort((a, b) => at(a.id) - at(b.id));
      return null;
    },
    set_sidebar: (args) => {
      const workspace = mock.state.workspaces.find((w) => w.id === args?.workspace);
      if (!workspace) throw 'workspace not found';
      workspace.order = structuredClone(args?.order as string[]);
      return null;
    },
    // The Settings panel's reads: a computer with plenty of memory, updates never checked.
    get_memory: () => ({ savingPower: false, ram: 16 * 2 ** 30 }),
    update_status: () => ({ ok: null, failed: null, reason: null, held: null }),
    'app|version': () => '0.1.0',
    // The pop-up menu closes with no pick; the window's title bar does nothing.
    'menu|popup': () => null,
    'window|start_dragging': () => null,
    'window|toggle_maximize': () => null,
    set_active_workspace: (args) => {
      mock.state.activeWorkspace = (args?.id as string | null) ?? null;
      return null;
    },
    // The app lock as the core keeps it: get_state shows only a marker, never the password.
    set_lock: (args) => {
      const password = args?.password as string | null | undefined;
      if (typeof password === 'string' && [...password].length < 4) throw 'Use at least 4 characters';
      checkCurrent(args?.current);
      mock.lockPassword = typeof password === 'string' ? password : null;
      if (mock.lockPassword !== null) {
        if (!mock.state.settings.lock && mock.state.settings.lockOnSessionLock !== true) mock.state.settings.lockOnSessionLock = true;
        mock.state.restoredFrom = null;
      }
      mock.state.settings.lock = mock.lockPassword === null ? null : 'set';
      return structuredClone(mock.state.settings);
    },
    set_lock_after: (args) => {
      checkCurrent(args?.current);
      mock.state.settings.lockAfterMinutes = Math.min(60, Number(args?.minutes ?? 0));
      return structuredClone(mock.state.settings);
    },
    set_lock_session_off: (args) => {
      checkCurrent(args?.current);
      mock.state.settings.lockOnSessionLock = false;
      return structuredClone(mock.state.settings);
    },
    set_lock_hello: (args) => {
      checkCurrent(args?.current);
      mock.state.settings.lockHello = true;
      return structuredClone(mock.state.settings);
    },
    set_extensions_on: (args) => {
      mock.state.settings.extensionsOn = args?.on === true;
      return structuredClone(mock.state.settings);
    },
    extensions_status: () => ({ supported: true, runtimeOk: null, perService: {}, reach: {} }),
    remove_extension: (args) => {
      const list = (mock.state.settings.extensions as { id: string }[] | undefined) ?? [];
      mock.state.settings.extensions = list.filter((e) => e.id !== args?.id);
      for (const s of mock.state.services) if (Array.isArray(s.extensions)) s.extensions = (s.extensions as string[]).filter((x) => x !== args?.id);
      return structuredClone(mock.state.settings);
    },
    dismiss_restored: () => {
      mock.state.restoredFrom = null;
      return null;
    },
    export_backup: () => '/home/user/ombrix-backup-2026-12-19.json',
  };

  // Every other command of the chrome's client answers null; a name the core does not know is refused
  // with the core's own text.
  const clientCommands = new Set(COMMAND_METHODS.map(commandName));

  const state = sampleState();
  const mock: Mock & Host = {
    state,
    runtime: sampleRuntime(state),
    calls: [],
    listens: {},
    answered: Object.keys(defaults),
    override(name, answer) {
      if (answer) overrides.set(name, answer);
      else overrides.delete(name);
    },
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
    // An answer that throws becomes the command's error text, as the core's refusals do.
    async invoke(name, args) {
      mock.calls.push(args === undefined ? { name } : { name, args: structuredClone(args) });
      const answer = overrides.get(name) ?? defaults[name];
      if (answer) return answer(args);
      if (clientCommands.has(name)) return null;
      throw `Command ${name} not found`;
    },
    async listen(event, handler) {
      mock.listens[event] = (mock.listens[event] ?? 0) + 1;
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  return mock;
}

export function previewHost(): Host {
  const mock = createMock();
  window.__ombrixMock = mock;
  window.__ombrixChrome = { app, ui, showToast, sessionState, ...previewReach };
  window.__ombrixMockReady?.(mock);
  return mock;
}
