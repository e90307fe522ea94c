import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, COMMAND_METHODS, commandName, errorText, EVENT_NAMES } from './api';
import type { Host, HostEvent } from './host';

function fakeHost() {
  const handlers = new Map<string, (message: HostEvent) => void>();
  const host = {
    invoke: vi.fn<Host['invoke']>(async () => null),
    listen: vi.fn<Host['listen']>(async (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    }),
    push(event: string, payload: unknown) {
      handlers.get(event)?.({ event, payload });
    },
  };
  return host;
}

let host: ReturnType<typeof fakeHost>;

beforeEach(() => {
  host = fakeHost();
  vi.stubGlobal('window', { __OMBRIX_HOST__: host });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('commands', () => {
  // The core's allow-list is the other half of this table; the two must name the same commands.
  it('names exactly the commands the program allows the chrome', () => {
    const source = readFileSync(fileURLToPath(new URL('../../src/chrome/allow_list.cpp', import.meta.url)), 'utf8');
    const block = /APP_COMMANDS\{([\s\S]*?)\};/.exec(source)?.[1] ?? '';
    const allowed = [...block.matchAll(/"([a-z_]+)"/g)].map((m) => m[1]).sort();
    expect(allowed).toHaveLength(103);
    expect(COMMAND_METHODS.map(commandName).sort()).toEqual(allowed);
  });

  it.each([
    ['getRuntime', 'get_runtime'],
    ['setNotifyIcon', 'set_notify_icon'],
    ['importFerdiumText', 'import_ferdium_text'],
    ['fullscreen', 'window_fullscreen'],
    ['appMenu', 'get_app_menu'],
    ['memory', 'get_memory'],
  ])('%s invokes %s', (method, command) => {
    expect(commandName(method)).toBe(command);
  });

  it('sends the listed argument names in order, with defaults, or no object at all', async () => {
    await api.getState();
    await api.activateService('mail');
    await api.activateService('mail', false);
    await api.setLock('secret');
    await api.findInPage('mail', 'needle', true, false);
    await api.setLayout({ left: 1 });
    expect(host.invoke.mock.calls).toEqual([
      ['get_state', undefined],
      ['activate_service', { id: 'mail', focus: true }],
      ['activate_service', { id: 'mail', focus: false }],
      ['set_lock', { password: 'secret', current: null }],
      ['find_in_page', { id: 'mail', query: 'needle', back: true, fresh: false }],
      ['set_layout', { rect: { left: 1 }, animateMs: 0 }],
    ]);
    expect(Object.keys(host.invoke.mock.calls[4][1]!)).toEqual(['id', 'query', 'back', 'fresh']);
  });

  it('passes the error text of a refusal through', async () => {
    host.invoke.mockRejectedValueOnce('Unlock Ombrix first');
    await expect(api.reloadAll()).rejects.toBe('Unlock Ombrix first');
  });
});

describe('error texts', () => {
  it.each([
    ['a text', 'a text'],
    [new Error('channel closed'), 'channel closed'],
    [{ message: 'from an object' }, 'from an object'],
    ['', 'Something went wrong.'],
    [null, 'Something went wrong.'],
    [undefined, 'Something went wrong.'],
    [new Error(''), 'Something went wrong.'],
    [42, '42'],
  ])('%j shows as %j', (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});

describe('events', () => {
  it('subscribes one event per method and hands handlers the payload alone', async () => {
    expect(new Set(EVENT_NAMES).size).toBe(17);
    const runtime = vi.fn();
    const findCount = vi.fn();
    const lock = vi.fn();
    const gone = vi.fn();
    await api.onRuntime(runtime);
    await api.onFindCount(findCount);
    await api.onLock(lock);
    await api.onUpdateGone(gone);
    host.push('runtime', { id: 'mail', status: 'ready' });
    host.push('find-count', ['mail', 4]);
    host.push('lock', { on: true, byHand: false });
    host.push('update-gone', null);
    expect(runtime).toHaveBeenCalledWith({ id: 'mail', status: 'ready' });
    expect(findCount).toHaveBeenCalledWith('mail', 4);
    expect(lock).toHaveBeenCalledWith(true, false);
    expect(gone).toHaveBeenCalledWith();
  });

  it('resolves to the function that ends the subscription', async () => {
    const handler = vi.fn();
    const stop = await api.onNotice(handler);
    stop();
    host.push('notice', 'late');
    expect(handler).not.toHaveBeenCalled();
  });
});
