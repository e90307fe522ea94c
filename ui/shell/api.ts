import { COMMANDS, commandName, type ArgList } from './commands';
import { host, type Host, type HostEvent } from './host';
import { t } from './text';

export function invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  return host().then((h) => h.invoke(name, args) as Promise<T>);
}

// The text to show for a failed call.
export function errorText(failure: unknown): string {
  let text: string;
  if (failure instanceof Error) text = failure.message;
  else if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    text = (failure as { message: string }).message;
  else text = failure === undefined || failure === null ? '' : String(failure);
  return text === '' ? t('err.generic') : text;
}

function buildArgs(shape: ArgList, values: unknown[]): Record<string, unknown> | undefined {
  const names = Array.isArray(shape) ? shape : (shape as { args: readonly string[] }).args;
  if (names.length === 0) return undefined;
  const defaults = Array.isArray(shape) ? {} : (shape as { defaults: Record<string, unknown> }).defaults;
  const args: Record<string, unknown> = {};
  names.forEach((name, i) => {
    args[name] = values[i] === undefined && name in defaults ? defaults[name] : values[i];
  });
  return args;
}

type CommandMethods = { [K in keyof typeof COMMANDS]: (...args: any[]) => Promise<any> };

type Unlisten = () => void;
type EventMethods = {
  onRuntime(handler: (status: import('./types').RuntimeStatus) => void): Promise<Unlisten>;
  onDownloads(handler: (rows: import('./types').DownloadRow[]) => void): Promise<Unlisten>;
  onNavigate(handler: (target: Record<string, unknown>) => void): Promise<Unlisten>;
  onNotice(handler: (text: string) => void): Promise<Unlisten>;
  onNoticeKey(handler: (notice: { key: string; vars?: Record<string, unknown> }) => void): Promise<Unlisten>;
  onOpenDetails(handler: (id: string) => void): Promise<Unlisten>;
  onFindCount(handler: (id: string, n: number) => void): Promise<Unlisten>;
  onFindPos(handler: (id: string, n: number) => void): Promise<Unlisten>;
  onLock(handler: (on: boolean, byHand: boolean) => void): Promise<Unlisten>;
  onUnreadPicked(handler: (pick: { id: string; selector: string }) => void): Promise<Unlisten>;
  onShortcut(handler: (combo: string) => void): Promise<Unlisten>;
  onOwnDark(handler: (mark: { id: string; on: boolean }) => void): Promise<Unlisten>;
  onMedia(handler: (ask: import('./types').MediaAsk) => void): Promise<Unlisten>;
  onMediaEnd(handler: (no: number) => void): Promise<Unlisten>;
  onUpdate(handler: (update: import('./types').UpdateInfo) => void): Promise<Unlisten>;
  onUpdateHeld(handler: (version: string) => void): Promise<Unlisten>;
  onUpdateGone(handler: () => void): Promise<Unlisten>;
};

// How each event's payload reaches its handler.
type Delivery = 'payload' | 'pair' | 'lock' | 'none';

const EVENTS: Record<keyof EventMethods, [string, Delivery]> = {
  onRuntime: ['runtime', 'payload'],
  onDownloads: ['downloads', 'payload'],
  onNavigate: ['navigate', 'payload'],
  onNotice: ['notice', 'payload'],
  onNoticeKey: ['notice-key', 'payload'],
  onOpenDetails: ['open-details', 'payload'],
  onFindCount: ['find-count', 'pair'],
  onFindPos: ['find-pos', 'pair'],
  onLock: ['lock', 'lock'],
  onUnreadPicked: ['unread-picked', 'payload'],
  onShortcut: ['shortcut', 'payload'],
  onOwnDark: ['own-dark', 'payload'],
  onMedia: ['media', 'payload'],
  onMediaEnd: ['media-end', 'payload'],
  onUpdate: ['update-ready', 'payload'],
  onUpdateHeld: ['update-held', 'payload'],
  onUpdateGone: ['update-gone', 'none'],
};

export const EVENT_NAMES = Object.values(EVENTS).map(([name]) => name);

function deliver(delivery: Delivery, handler: (...args: any[]) => void, payload: unknown): void {
  switch (delivery) {
    case 'payload':
      handler(payload);
      break;
    case 'pair': {
      const [id, n] = Array.isArray(payload) ? payload : [];
      handler(id, n);
      break;
    }
    case 'lock': {
      const lock = (payload ?? {}) as { on?: unknown; byHand?: unknown };
      handler(lock.on === true, lock.byHand === true);
      break;
    }
    case 'none':
      handler();
      break;
  }
}

// The chrome's listeners by event, as the host calls them, so that an event heard before they were in place
// can reach them afterwards.
const listening = new Map<string, Set<(message: HostEvent) => void>>();

function listenFor(h: Host, event: string, heard: (message: HostEvent) => void): Promise<() => void> {
  let entries = listening.get(event);
  if (!entries) listening.set(event, (entries = new Set()));
  entries.add(heard);
  return h.listen(event, heard).then(
    (end) => () => {
      entries.delete(heard);
      end();
    },
    (error: unknown) => {
      entries.delete(heard);
      throw error;
    },
  );
}

// Hands an event to the chrome's listeners for it as if the host had just delivered it.
export function redeliver(message: HostEvent): void {
  for (const heard of Array.from(listening.get(message.event) ?? [])) heard(message);
}

function buildApi(): CommandMethods & EventMethods {
  const api: Record<string, unknown> = {};
  for (const [method, shape] of Object.entries(COMMANDS) as [string, ArgList][]) {
    const name = commandName(method);
    api[method] = (...values: unknown[]) => invokeCommand(name, buildArgs(shape, values));
  }
  for (const [method, [event, delivery]] of Object.entries(EVENTS) as [string, [string, Delivery]][]) {
    api[method] = (handler: (...args: any[]) => void) =>
      host().then((h) => listenFor(h, event, (message) => deliver(delivery, handler, message.payload)));
  }
  return api as CommandMethods & EventMethods;
}

export const api = buildApi();

export { COMMAND_METHODS, commandName } from './commands';
