import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findSettings, settingsIndex, settingsShown, settingsTitles, settingTitle } from '../../shell/settingsIndex';
import { matchScore, normalise } from '../../shell/palette/score';
import { app } from '../../shell/stores.svelte';
import { pt } from '../../shell/text/preferences';
import { resetToasts } from '../../shell/toasts';
import type { AppState, Service, Settings } from '../../shell/types';
import {
  betweenText,
  daysText,
  dndMode,
  dndPatch,
  parseTime,
  rememberedQuiet,
  setDndMode,
  timeText,
  toggleDay,
} from './dnd';
import {
  checkedSwatch,
  FAIL_GRACE_MS,
  holdOrder,
  iconLetters,
  memoryHint,
  memoryOrder,
  nextWorkspaceColor,
  serviceMarks,
  sleepFooter,
  updateStateText,
  usedText,
} from './format';

function svc(id: string, extra: Partial<Service> = {}): Service {
  return {
    id, recipeId: 'custom', name: id, url: `https://${id}.example.com/`, workspaceIds: [], enabled: true,
    notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false, ...extra,
  };
}

describe('the settings index', () => {
  it('has one entry per key, each with a title and a known section', () => {
    const keys = settingsIndex.map((e) => e.key);
    expect(new Set(keys).size).toBe(keys.length);
    for (const key of keys) expect(Object.hasOwn(settingsTitles, key), key).toBe(true);
  });

  it.each([
    // query, platform, first hit
    ['gpu', 'windows', 'hardware-acceleration'],
    ['Use hardware', 'linux', 'hardware-acceleration'],
    ['taskbar icon', 'windows', 'badge'],
    ['tray icon', 'linux', 'badge'],
    ['schedule', 'windows', 'quiet-hours'],
    ['bitwarden', 'windows', 'extensions'],
    ['  theme  ', 'windows', 'theme'],
  ])('"%s" on %s finds %s first', (query, platform, key) => {
    // Quiet hours on a schedule, so that their row is drawn.
    app.s = { services: [], workspaces: [], settings: { quietHours: { from: 1320, to: 480 } }, platform } as AppState;
    try {
      expect(findSettings(query, platform)[0]?.id).toBe(key);
    } finally {
      app.s = null;
    }
  });

  it('gives the section and a platform title with each hit', () => {
    const [hit] = findSettings('gpu', 'windows');
    expect(hit).toMatchObject({ id: 'hardware-acceleration', title: 'Use hardware acceleration', section: 'memory', sectionTitle: 'Memory' });
    expect(findSettings('unread', 'windows')[0].title).toBe('Show unread count on the taskbar icon');
    expect(findSettings('unread', 'linux')[0].title).toBe('Show unread count on the tray icon');
  });

  it('matches titles only under three characters', () => {
    const hits = findSettings('ha', 'windows');
    expect(hits.length).toBeGreaterThan(0);
    for (const hit of hits) expect(matchScore('ha', normalise(hit.title)), hit.title).toBeGreaterThanOrEqual(0);
    // "gp" is in the words of hardware acceleration only: no hit by words.
    expect(findSettings('gp', 'windows').map((h) => h.id)).not.toContain('hardware-acceleration');
  });

  it('ranks best first, breaks ties by the shorter title and keeps six at most', () => {
    const hits = findSettings('e', 'windows');
    expect(hits.length).toBe(6);
    for (let i = 1; i < hits.length; i++) {
      const [a, b] = [hits[i - 1], hits[i]];
      expect(a.score > b.score || (a.score === b.score && a.title.length <= b.title.length), `${a.title} before ${b.title}`).toBe(true);
    }
  });

  it('leaves out rows of another platform and rows hidden for now', () => {
    settingsShown['lock-hello'] = true;
    try {
      expect(findSettings('windows hello', 'windows').map((h) => h.id)).toContain('lock-hello');
      expect(findSettings('windows hello', 'linux').map((h) => h.id)).not.toContain('lock-hello');
    } finally {
      delete settingsShown['lock-hello'];
    }
    expect(findSettings('   ', 'windows')).toEqual([]);
    expect(findSettings('zzzzqqq', 'windows')).toEqual([]);
  });

  // Judged from the state, so that a search before Settings was ever opened offers only rows it would draw.
  it.each([
    ['quiet hours without a schedule', {}, undefined, 'quiet hours', 'quiet-hours', false],
    ['quiet hours on a schedule', { quietHours: { from: 1320, to: 480 } }, undefined, 'quiet hours', 'quiet-hours', true],
    ['quiet hours under do not disturb', { dnd: true, quietHours: { from: 1320, to: 480 } }, undefined, 'quiet hours', 'quiet-hours', false],
    ['the lock rows without a password', {}, undefined, 'lock now', 'lock-now', false],
    ['the lock rows with a password', { lock: 'salt:hash' }, undefined, 'lock now', 'lock-now', true],
    ['Windows Hello not yet known', {}, undefined, 'windows hello', 'lock-hello', false],
    ['Windows Hello not there', {}, false, 'windows hello', 'lock-hello', false],
    ['Windows Hello there', {}, true, 'windows hello', 'lock-hello', true],
  ])('%s', (_name, settings, hello, query, key, offered) => {
    app.s = { services: [], workspaces: [], settings, platform: 'windows' } as AppState;
    if (hello !== undefined) settingsShown['lock-hello'] = hello;
    try {
      expect(findSettings(query).some((h) => h.id === key)).toBe(offered);
    } finally {
      app.s = null;
      delete settingsShown['lock-hello'];
    }
  });

  it('reads the platform from the state when none is given', () => {
    app.s = { services: [], workspaces: [], settings: {}, platform: 'linux' } as AppState;
    try {
      expect(settingTitle('flash-taskbar')).toBe('Mark the window as urgent');
      expect(findSettings('flash')[0].title).toBe('Mark the window as urgent');
    } finally {
      app.s = null;
    }
    expect(settingTitle('flash-taskbar', 'windows')).toBe('Flash the taskbar');
  });
});

describe('do-not-disturb modes', () => {
  const NOW = 1_800_000_000_000;
  it.each([
    [{ dnd: true, dndUntil: NOW + 60_000 }, 'on'],
    [{ dnd: false, dndUntil: NOW + 60_000 }, 'pause'],
    [{ dnd: false, dndUntil: NOW - 1, quietHours: { from: 1320, to: 480 } }, 'schedule'],
    [{ dnd: false, dndUntil: NOW - 1 }, 'off'],
    [{ quietHours: null }, 'off'],
  ] as [Settings, string][])('%j is %s', (settings, mode) => {
    expect(dndMode(settings, NOW)).toBe(mode);
  });

  it('uses 22:00 to 08:00 the first time, the hours used before after turning off', () => {
    rememberedQuiet.v = null;
    expect(dndPatch({}, 'schedule')).toEqual({ dnd: false, quietHours: { from: 1320, to: 480 } });
    const own = { from: 1380, to: 420, days: 31 };
    expect(dndPatch({ quietHours: own }, 'off')).toEqual({ dnd: false, quietHours: null });
    expect(dndPatch({ quietHours: null }, 'schedule')).toEqual({ dnd: false, quietHours: own });
    expect(dndPatch({ quietHours: own }, 'on')).toEqual({ dnd: true });
    expect(dndPatch({ quietHours: own }, 'hour')).toEqual({ dnd: false });
  });
});

describe('setDndMode against a core', () => {
  const NOW = Date.now();
  let calls: { name: string; args: Record<string, unknown> }[];
  let stored: Settings;

  function start(settings: Settings, failPause = false) {
    calls = [];
    stored = structuredClone(settings);
    vi.stubGlobal('window', {
      __OMBRIX_HOST__: {
        invoke: async (name: string, args: Record<string, unknown> = {}) => {
          calls.push({ name, args: structuredClone(args) });
          if (name === 'get_state') return { services: [], workspaces: [], settings: structuredClone(stored) };
          if (name === 'update_settings') {
            stored = structuredClone(args.settings as Settings);
            return null;
          }
          if (name === 'pause_notifications') {
            if (failPause) throw 'bad pause time';
            stored = { ...stored, dndUntil: 'kind' in args && args.kind ? NOW + 3_600_000 : null };
            return structuredClone(stored);
          }
          return null;
        },
        listen: async () => () => undefined,
      },
    });
    app.s = { services: [], workspaces: [], settings: structuredClone(settings) } as AppState;
  }

  beforeEach(() => resetToasts());
  afterEach(() => {
    vi.unstubAllGlobals();
    app.s = null;
  });

  const paused: Settings = { dnd: false, dndUntil: NOW + 600_000 };

  it.each([
    // mode, settings before, pause call expected (undefined: none; null: a resume), dnd after, dndUntil after
    ['hour', paused, 'hour', false, NOW + 3_600_000],
    ['off', paused, null, false, null],
    ['on', paused, undefined, true, null],
    ['off', { dnd: true }, undefined, false, undefined],
    ['schedule', paused, null, false, null],
  ] as const)('%s from %j', async (mode, before, pause, dnd, until) => {
    start(before);
    await setDndMode(mode, NOW);
    const pauses = calls.filter((c) => c.name === 'pause_notifications').map((c) => c.args.kind ?? null);
    expect(pauses).toEqual(pause === undefined ? [] : [pause]);
    expect(calls.find((c) => c.name === 'update_settings')?.args.settings).toMatchObject({ dnd });
    expect(app.s?.settings.dnd).toBe(dnd);
    if (until !== undefined) expect(app.s?.settings.dndUntil ?? null).toBe(until);
  });

  it('choosing the running pause changes nothing', async () => {
    start(paused);
    await setDndMode('pause', NOW);
    expect(calls).toEqual([]);
  });
});

describe('quiet hours texts', () => {
  it.each([
    [{ from: 1320, to: 420 }, 'Runs past midnight.', 'A night belongs to the day it starts on. At least one day.'],
    [{ from: 540, to: 1020 }, '', 'At least one day.'],
    [{ from: 600, to: 600 }, 'Start and end are the same, so this never applies.', 'At least one day.'],
  ])('%j', (q, between, days) => {
    expect(betweenText(q)).toBe(between);
    expect(daysText(q)).toBe(days);
  });

  it.each([
    ['22:00', 1320],
    ['7:05', 425],
    ['00:00', 0],
    ['23:59', 1439],
    ['24:00', null],
    ['12:60', null],
    ['12', null],
    ['12:', null],
    ['1:2:3', null],
    ['ab:cd', null],
    ['', null],
  ])('"%s" reads as %s', (text, minutes) => {
    expect(parseTime(text)).toBe(minutes);
  });

  it('writes times as HH:MM and keeps one day at least', () => {
    expect(timeText(425)).toBe('07:05');
    expect(timeText(1320)).toBe('22:00');
    expect(toggleDay(127, 6)).toBe(63);
    expect(toggleDay(64, 6)).toBeNull();
    expect(toggleDay(64, 0)).toBe(65);
  });
});

describe('section rules', () => {
  it.each([
    [0, '#4f8cff'],
    [2, '#2fb27a'],
    [5, '#8b8b96'],
    [6, '#4f8cff'],
  ])('%i workspaces: the next is %s', (n, colour) => {
    expect(nextWorkspaceColor(n)).toBe(colour);
  });

  it.each([
    ['ABC', 'AB'],
    ['  x  ', 'x'],
    ['   ', undefined],
    ['👩‍💻A', '👩‍💻A'],
    ['🇩🇪🇫🇷x', '🇩🇪🇫🇷'],
  ])('icon "%s" stores %s', (text, letters) => {
    expect(iconLetters(text)).toBe(letters);
  });

  it.each([
    [0, 'A service that sleeps doesn’t notify until you open it. Awake keeps one running.'],
    [undefined, 'A service that sleeps doesn’t notify until you open it. Awake keeps one running.'],
    [30, 'A service that sleeps only notifies when Ombrix checks it (every 30 min). Awake keeps one running.'],
    [60, 'A service that sleeps only notifies when Ombrix checks it (every 1 h). Awake keeps one running.'],
    [120, 'A service that sleeps only notifies when Ombrix checks it (every 2 h). Awake keeps one running.'],
  ])('check every %s: footer', (minutes, text) => {
    expect(sleepFooter(minutes)).toBe(text);
  });

  it.each([
    // service, unusual marks, changes
    [svc('a'), [], 0],
    [svc('b', { recipeId: 'slack' }), ['awake'], 1],
    [svc('c', { recipeId: 'slack', keepAwake: true }), [], 0],
    [svc('d', { keepAwake: true, muted: true, hideText: true }), ['audio', 'hide', 'awake'], 3],
    [svc('e', { notifications: false, badge: false }), ['notifications', 'badge'], 2],
  ] as const)('%j', (service, odd, changes) => {
    const marks = serviceMarks(service);
    const unusual = (['notifications', 'badge', 'audio', 'hide', 'awake'] as const).filter((k) => marks[k]);
    expect(unusual).toEqual(odd);
    expect(marks.changes).toBe(changes);
    expect(pt('notif.changes', { n: changes })).toBe(changes === 1 ? '1 change from default' : `${changes} changes from default`);
  });

  it.each([
    [{ systemAccent: false, accent: '#3B82F6' }, 1],
    [{ systemAccent: true, accent: '#3b82f6' }, -1],
    [{ accent: '#123456' }, -1],
    [{}, -1],
  ])('%j checks swatch %i', (settings, at) => {
    expect(checkedSwatch(settings)).toBe(at);
  });

  const GIB = 2 ** 30;
  it.each([
    [{ ram: 4 * GIB }, 0, 4],
    [{ ram: 4 * GIB }, 10, 4],
    [{ ram: 4 * GIB }, 3, null],
    [{ ram: 6 * GIB }, 5, 6],
    [{ ram: 6 * GIB + 1 }, 0, null],
    [{ ram: null }, 0, null],
    [null, 0, null],
  ])('memory %j with limit %i: hint %s', (info, limit, gb) => {
    expect(memoryHint(info, limit)).toBe(gb);
  });

  it('orders the Memory list loaded first, active then recent, and holds an order while focused', () => {
    const services = [svc('a'), svc('b'), svc('c', { enabled: false }), svc('d'), svc('e')];
    const asleep = (id: string) => id === 'b';
    expect(memoryOrder({ services, asleep, active: 'e', recent: ['d', 'a'] })).toEqual(['e', 'd', 'a', 'b', 'c']);
    expect(holdOrder(['a', 'b', 'c'], ['c', 'x', 'a'])).toEqual(['a', 'c', 'x']);
  });

  it.each([
    [undefined, null],
    [30_000, 'Used just now'],
    [5 * 60_000, 'Used 5 min ago'],
    [150 * 60_000, 'Used 2 h ago'],
  ])('left the screen %s ms ago: %s', (ago, text) => {
    const now = 1_800_000_000_000;
    expect(usedText(ago === undefined ? undefined : now - ago, now)).toBe(text);
  });

  const NOW = Date.UTC(2026, 5, 20, 12);
  const DAY = 86_400_000;
  it.each([
    [null, true, 'Not checked yet'],
    [{ ok: null, failed: null }, true, 'Not checked yet'],
    [{ ok: NOW - 20_000 }, true, 'Checked for updates just now'],
    [{ ok: NOW - 5 * 60_000 }, true, 'Checked for updates 5 min ago'],
    [{ ok: NOW - 3_600_000 }, true, 'Checked for updates 1 hour ago'],
    [{ ok: NOW - 3 * 3_600_000 }, true, 'Checked for updates 3 hours ago'],
    [{ ok: NOW - DAY }, true, 'Checked for updates 1 day ago'],
    [{ ok: NOW - 2 * DAY, failed: NOW - DAY, reason: 'the server didn’t answer' }, true, 'Checked for updates 2 days ago'],
    [{ ok: null, failed: NOW - FAIL_GRACE_MS }, true, 'Couldn’t check for updates yet'],
    [{ ok: null, failed: NOW - FAIL_GRACE_MS, reason: 'no network' }, false, 'Couldn’t check for updates yet: no network. Automatic checks are off'],
  ])('%j (auto %s)', (status, auto, text) => {
    expect(updateStateText(status, auto, NOW)).toBe(text);
  });

  it('names the day of the last success once checks have failed for three days', () => {
    const ok = Date.UTC(2026, 5, 10, 12);
    const day = new Intl.DateTimeFormat(undefined, { month: 'long', day: 'numeric' }).format(ok);
    expect(updateStateText({ ok, failed: ok + 1000, reason: 'no network.' }, true, NOW)).toBe(
      `Couldn’t check for updates since ${day}: no network`,
    );
  });
});
