import { afterEach, describe, expect, it, vi } from 'vitest';
import { detailLine, fileKind, formatSize, orderDownloads, rowButtons, rowIcon, waitReady, type Download } from './rows';

function row(id: string, extra: Partial<Download> = {}): Download {
  return { id, name: `${id}.pdf`, state: 'done', ...extra };
}

describe('sizes', () => {
  it.each([
    [1_500, '2 KB'],
    [999, '1 KB'],
    [1, '1 KB'],
    [0, '1 KB'],
    [499_400, '499 KB'],
    [2_500_000, '2.5 MB'],
    [1_000_000, '1.0 MB'],
    [3_210_000_000, '3.2 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('order', () => {
  it('puts running entries first, newest first in each group', () => {
    const list = [
      row('old-done'),
      row('old-active', { state: 'active' }),
      row('mid-failed', { state: 'failed' }),
      row('asking', { pending: 'ask' }),
      row('new-done'),
    ];
    expect(orderDownloads(list).map((r) => r.id)).toEqual(['asking', 'old-active', 'new-done', 'mid-failed', 'old-done']);
  });
});

describe('kinds and icons', () => {
  it.each([
    ['photo.JPG', 'image'],
    ['backup.tar.gz', 'archive'],
    ['clip.webm', 'video'],
    ['song.opus', 'audio'],
    ['budget.xlsx', 'sheet'],
    ['main.rs', 'code'],
    ['report.pdf', 'text'],
    ['setup.exe', 'file'],
    ['README', 'file'],
  ])('%s is %s', (name, kind) => {
    expect(fileKind(name)).toBe(kind);
    expect(rowIcon(row('x', { name }))).toBe(kind);
  });

  it.each([
    ['active', 'spinner'],
    ['failed', 'warning'],
    ['cancelled', 'warning'],
    ['unknown', 'warning'],
  ])('a %s entry shows the %s', (state, icon) => {
    expect(rowIcon(row('x', { state }))).toBe(icon);
  });
});

describe('detail line', () => {
  const now = new Date(2026, 5, 10, 15, 0).getTime();
  const yesterday = new Date(2026, 5, 9, 9, 0).getTime();
  it.each<[string, Partial<Download>, { serviceName: string | null; waking: boolean; unshown?: boolean }, string]>([
    ['known total', { state: 'active', received: 1_500, total: 2_500_000 }, { serviceName: 'Mail', waking: false }, '2 KB of 2.5 MB'],
    ['unknown total', { state: 'active', received: 2_500_000 }, { serviceName: 'Mail', waking: false }, '2.5 MB'],
    ['no byte yet', { state: 'active', received: 0 }, { serviceName: 'Mail', waking: false }, 'Downloading…'],
    [
      'save dialog open',
      { state: 'active', received: 0, pending: 'ask' },
      { serviceName: 'Mail', waking: false },
      'Downloading… · Waiting for where to save',
    ],
    [
      'a file that does not open',
      { state: 'done', total: 1_500, opens: false, finished: yesterday },
      { serviceName: 'Mail', waking: false },
      'Mail · 2 KB · Shown in its folder · Yesterday',
    ],
    [
      'a file that does not open, after showing it failed',
      { state: 'done', total: 1_500, opens: false, finished: yesterday },
      { serviceName: 'Mail', waking: false, unshown: true },
      'Mail · 2 KB · Yesterday',
    ],
    [
      'a failure with its reason, the page to try',
      { state: 'failed', reason: 'Network error', retry: 'page' },
      { serviceName: null, waking: false },
      'Removed service · Failed · Network error · Open the page to download again',
    ],
    ['moving', { state: 'done', pending: 'move', total: 999 }, { serviceName: 'Mail', waking: false }, 'Mail · Moving… · 1 KB'],
    [
      'waking its service',
      { state: 'cancelled', retry: 'wake' },
      { serviceName: 'Mail', waking: true },
      'Mail · Cancelled · Opening Mail to try again…',
    ],
    ['maybe incomplete', { state: 'unknown' }, { serviceName: 'Chat', waking: false }, 'Chat · May be incomplete'],
  ])('%s', (_, extra, context, text) => {
    expect(detailLine(row('x', extra), { ...context, now })).toBe(text);
  });
});

describe('buttons by state', () => {
  const NONE = { open: false, cancel: false, show: false, retry: false, remove: false };
  it.each<[string, Partial<Download>, boolean, Partial<typeof NONE>]>([
    ['active, tracked', { state: 'active' }, false, { cancel: true }],
    ['active, no longer heard of', { state: 'active', unheard: true }, false, {}],
    ['done', { state: 'done' }, false, { open: true, show: true, remove: true }],
    ['done, waiting for the save dialog', { state: 'done', pending: 'ask' }, false, { cancel: true }],
    ['done, moving', { state: 'done', pending: 'move' }, false, {}],
    ['unknown', { state: 'unknown' }, false, { show: true, remove: true }],
    ['failed, retry now', { state: 'failed', retry: 'now' }, false, { retry: true, remove: true }],
    ['failed, retry by wake, locked', { state: 'failed', retry: 'wake' }, true, { remove: true }],
    ['cancelled, page retry', { state: 'cancelled', retry: 'page' }, false, { remove: true }],
  ])('%s', (_, extra, locked, shown) => {
    expect(rowButtons(row('x', extra), locked)).toEqual({ ...NONE, ...shown });
  });
});

describe('waiting for a service', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('answers true once ready, polling every 200 ms', async () => {
    vi.useFakeTimers();
    let ready = false;
    const answer = waitReady(() => ready, () => false);
    await vi.advanceTimersByTimeAsync(1_000);
    ready = true;
    await vi.advanceTimersByTimeAsync(200);
    await expect(answer).resolves.toBe(true);
  });

  it('answers false after 30 s and null when stopped', async () => {
    vi.useFakeTimers();
    let settled: boolean | null | undefined;
    void waitReady(() => false, () => false).then((v) => (settled = v));
    await vi.advanceTimersByTimeAsync(29_800);
    expect(settled).toBeUndefined();
    await vi.advanceTimersByTimeAsync(400);
    expect(settled).toBe(false);

    let stop = false;
    const stopped = waitReady(() => false, () => stop);
    stop = true;
    await vi.advanceTimersByTimeAsync(200);
    await expect(stopped).resolves.toBeNull();
  });
});
