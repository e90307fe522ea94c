import { describe, expect, it } from 'vitest';
import {
  dropOrder,
  duplicateName,
  edgeChips,
  focusTarget,
  itemText,
  moveOne,
  placeAfter,
  serviceMark,
  silenceNow,
  signingIn,
  type Box,
  type ItemFacts,
} from './sidebarItems';
import type { RuntimeStatus, Service } from './types';

function service(extra: Partial<Service> = {}): Service {
  return {
    id: 'mail',
    recipeId: 'custom',
    name: 'Mail',
    url: 'https://mail.example.com/',
    workspaceIds: [],
    enabled: true,
    notifications: true,
    badge: true,
    keepAwake: false,
    muted: false,
    darkPages: false,
    private: false,
    ...extra,
  };
}

function facts(extra: Partial<ItemFacts> = {}, runtime?: Partial<RuntimeStatus> | null, svc: Partial<Service> = {}): ItemFacts {
  return {
    service: service(svc),
    runtime: runtime === null ? undefined : ({ id: 'mail', status: 'ready', ...runtime } as RuntimeStatus),
    shown: false,
    addedThisSession: false,
    everAwake: true,
    slowLoading: false,
    openFailed: false,
    muteAll: false,
    ...extra,
  };
}

describe('an item’s mark and text', () => {
  it.each([
    ['added this session, never woke', facts({ addedThisSession: true, everAwake: false }, { status: 'hibernated' }), null, 'Mail · sign in'],
    ['no runtime record yet', facts({}, null), 'asleep', 'Mail · asleep'],
    ['asleep after a crash', facts({}, { status: 'hibernated', crashed: true }), 'crashed', 'Mail · stopped working, asleep'],
    ['shown one loading under 600 ms', facts({ shown: true, slowLoading: false }, { status: 'loading' }), null, 'Mail'],
    ['shown one loading over 600 ms', facts({ shown: true, slowLoading: true }, { status: 'loading' }), 'loading', 'Mail · loading'],
    ['another one loading long', facts({ shown: false, slowLoading: true }, { status: 'loading' }), null, 'Mail'],
    ['not responding', facts({}, { unresponsive: true, failed: true }), 'stuck', 'Mail · not responding'],
    ['a failed load', facts({}, { failed: true }), 'failed', 'Mail · couldn’t load'],
    ['a failed activation while asleep', facts({ openFailed: true }, { status: 'hibernated' }), 'failed', 'Mail · couldn’t open'],
    ['disabled', facts({}, { unread: 4 }, { enabled: false }), null, 'Mail · disabled'],
  ])('%s', (_case, f, mark, text) => {
    expect(serviceMark(f)).toBe(mark);
    expect(itemText(f)).toBe(text);
  });

  it('joins the bits in order: away host, state, switches, sound, unread, keys', () => {
    const f = facts(
      { index: 2, muteAll: true },
      { away: { host: 'login.example.net', http: true }, capturing: true, audio: true, unread: 3 },
      { notifications: false },
    );
    expect(itemText(f, 'mod+shift+m')).toBe(
      'Mail is showing login.example.net · not secure · notifications off · using camera or microphone · ' +
        'playing sound, muted · 3 unread · Ctrl+3 · Ctrl+Shift+M',
    );
    expect(itemText(facts({ index: 9 }, { attention: true }, { muted: true }))).toBe('Mail · sound muted · new activity');
  });

  it.each([
    ['its letter first, then the name', facts({ tile: 'M', index: 0, shown: true, slowLoading: true }, { status: 'loading' }), 'M Mail · loading · Ctrl+1'],
    ['two letters and a corner mark', facts({ tile: 'WK 2' }, { unread: 3 }), 'WK 2 Mail · 3 unread'],
    ['before the host it is showing', facts({ tile: 'M' }, { away: { host: 'sso.example.net' } }), 'M Mail is showing sso.example.net'],
    ['a tile that draws a picture adds nothing', facts({ tile: '' }), 'Mail'],
  ])('starts with the letters its tile shows: %s', (_case, f, text) => {
    expect(itemText(f)).toBe(text);
  });

  it('a service signing in is not asleep once it woke', () => {
    expect(signingIn(facts({ addedThisSession: true, everAwake: true }, { status: 'hibernated' }))).toBe(false);
  });
});

describe('orders', () => {
  it.each([
    ['down past a hidden one', ['a', 'x', 'b', 'c'], 'a', 1, ['x', 'b', 'a', 'c'], 'b'],
    ['up', ['a', 'b', 'c'], 'c', -1, ['a', 'c', 'b'], 'b'],
    ['up at the top', ['a', 'b'], 'a', -1, null, null],
    ['down at the bottom', ['a', 'b'], 'b', 1, null, null],
  ] as const)('moving one place %s', (_case, order, id, dir, expected, other) => {
    const moved = moveOne(order, new Set(['a', 'b', 'c']), id, dir);
    expect(moved?.order ?? null).toEqual(expected);
    expect(moved?.other ?? null).toBe(other);
  });

  it.each([
    ['upper half of a later item', 'a', 'c', false, ['b', 'a', 'c', 'd']],
    ['lower half of a later item', 'a', 'c', true, ['b', 'c', 'a', 'd']],
    ['upper half of an earlier item', 'd', 'b', false, ['a', 'd', 'b', 'c']],
    ['itself', 'b', 'b', true, null],
    ['where it already is', 'a', 'b', false, null],
  ] as const)('dropping on the %s', (_case, id, target, after, expected) => {
    expect(dropOrder(['a', 'b', 'c', 'd'], id, target, after)).toEqual(expected);
  });

  it.each([
    ['Mail', ['Mail', 'Mail 2'], 'Mail 3'],
    ['Mail 2', ['Mail', 'Mail 2'], 'Mail 3'],
    ['Mail 2', ['Mail 2'], 'Mail 2 2'],
    ['Chat', ['Chat', 'chat 2', 'Chat 3'], 'Chat 4'],
  ])('a copy of %s beside %j is named %s', (name, taken, expected) => {
    expect(duplicateName(name, taken)).toBe(expected);
  });

  it('places a copy right after the original, and leaves orders without it alone', () => {
    expect(placeAfter(['a', 'b', 'c', 'n'], 'b', 'n')).toEqual(['a', 'b', 'n', 'c']);
    expect(placeAfter(['a', 'c'], 'b', 'n')).toBeNull();
  });

  it.each([
    ['last focused', 'c', 'b', 'a', 'c'],
    ['last focused gone', 'z', 'b', 'a', 'b'],
    ['nothing shown', null, null, 'a', 'a'],
    ['nothing known', null, null, null, 'a'],
  ])('focus goes to the %s', (_case, last, shown, active, expected) => {
    expect(focusTarget(['a', 'b', 'c'], last, shown, active)).toBe(expected);
  });
});

describe('chips at the edges of a cut list', () => {
  // Twelve items of 40 px in a list 200 px high: items 5 and up are cut off below.
  const boxes = (unread: number[]): Box[] =>
    Array.from({ length: 12 }, (_, i) => ({ id: `s${i}`, top: i * 40, bottom: i * 40 + 40, counts: unread.includes(i) }));

  it.each([
    ['two unread below', [9, 11], false, null, { n: 2, unread: true, target: 's9' }],
    ['one unread just past the edge', [4], false, null, null],
    ['nothing unread, expanded', [], false, null, null],
    ['nothing unread, compact', [], true, null, { n: 7, unread: false, target: 's5' }],
  ])('%s', (_case, unread, compact, above, below) => {
    expect(edgeChips(boxes(unread as number[]), 0, 200, compact as boolean)).toEqual({ above, below });
  });

  it('counts above from the nearest one up', () => {
    expect(edgeChips(boxes([0, 2]), 200, 400, false).above).toEqual({ n: 2, unread: true, target: 's2' });
  });
});

describe('silence in force', () => {
  const weekdays = 0b0011111; // Monday to Friday
  const quiet = { from: 22 * 60, to: 7 * 60, days: weekdays };
  const at = (day: number, h: number, m = 0) => new Date(2026, 11, day, h, m).getTime(); // 19 Dec 2026 is a Saturday

  it.each([
    ['Saturday 06:30 after a Friday night', at(19, 6, 30), { kind: 'quiet', until: at(19, 7) }],
    ['Saturday 23:00', at(19, 23), null],
    ['Friday 22:00', at(18, 22), { kind: 'quiet', until: at(19, 7) }],
    ['Monday 06:59 after a Sunday night', at(21, 6, 59), null],
    ['Monday 07:00', at(22, 7), null],
  ])('quiet hours 22:00–07:00 on weekdays, %s', (_case, now, expected) => {
    expect(silenceNow({ quietHours: quiet }, now)).toEqual(expected);
  });

  it.each([
    ['do not disturb first', { dnd: true, dndUntil: at(19, 12), quietHours: quiet }, { kind: 'dnd' }],
    ['a pause before quiet hours', { dndUntil: at(19, 7, 30), quietHours: quiet }, { kind: 'pause', until: at(19, 7, 30) }],
    ['a pause that ended', { dndUntil: at(19, 6) }, null],
    ['same-day hours', { quietHours: { from: 6 * 60, to: 6 * 60 + 45 } }, { kind: 'quiet', until: at(19, 6, 45) }],
    ['hours of 1440 mean none', { quietHours: { from: 1440, to: 420 } }, null],
  ])('%s', (_case, settings, expected) => {
    expect(silenceNow(settings, at(19, 6, 30))).toEqual(expected);
  });
});
