import { describe, expect, it } from 'vitest';
import { cardFace, cardState, hostOf, sleepReason } from './card';
import { answerCount, canSearch, countLine, findBarTop } from './find';
import { layoutRect } from './stage';
import { helloOnItsOwn, type HelloFacts } from './lock';
import { askButtons, askSetting, askTitle, cycle } from './prompt';
import type { AppState, MediaAsk, RuntimeStatus, Service } from './types';

function svc(id: string, extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'custom',
    name: id.toUpperCase(),
    url: `https://${id}.example.com/inbox`,
    workspaceIds: ['w'],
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

function state(services: Service[], extra: Partial<AppState> = {}): AppState {
  return {
    services,
    workspaces: [{ id: 'w', name: 'Work' }, { id: 'e', name: 'Empty' }],
    settings: {},
    activeWorkspace: 'w',
    activeService: services[0]?.id ?? null,
    ...extra,
  };
}

const rt = (id: string, status: RuntimeStatus['status'], extra: Partial<RuntimeStatus> = {}) => ({
  [id]: { id, status, ...extra },
});

describe('the face of the card', () => {
  it.each([
    ['one disabled service in the workspace', state([svc('a', { enabled: false })]), {}, true, 'noneVisible', 1],
    ['two disabled', state([svc('a', { enabled: false }), svc('b', { enabled: false })]), {}, true, 'noneVisible', 2],
    ['a workspace without services', state([svc('a')], { activeWorkspace: 'e' }), {}, true, 'noneVisible', 0],
    ['no active service', state([svc('a')], { activeService: null }), {}, true, 'none', null],
    ['loading', state([svc('a')]), rt('a', 'loading'), true, 'loading', null],
    ['ready in the program', state([svc('a')]), rt('a', 'ready'), true, 'ready', null],
    ['ready in a preview', state([svc('a')]), rt('a', 'ready'), false, 'still:ready', null],
    ['no record', state([svc('a')]), {}, true, 'still:hibernated', null],
    ['failed while loading again', state([svc('a')]), rt('a', 'loading', { failed: true }), true, 'still:failed', null],
    ['disabled, shown in the card', state([svc('a', { enabled: false }), svc('b')], { activeService: 'b' }), rt('b', 'ready'), true, 'ready', null],
  ])('%s', (_name, s, runtime, inApp, kind, hidden) => {
    const face = cardFace(s, null, runtime, inApp);
    expect(face.kind === 'still' ? `still:${face.state}` : face.kind).toBe(kind);
    if (face.kind === 'noneVisible') expect(face.hidden).toBe(hidden);
  });

  it('shows a peeked disabled service as disabled, and only a disabled one', () => {
    const s = state([svc('a'), svc('b', { enabled: false })]);
    const peeked = cardFace(s, 'b', rt('a', 'ready'), true);
    expect(peeked.kind === 'still' && peeked.service.id === 'b' && peeked.state).toBe('off');
    expect(cardFace(s, 'a', rt('a', 'ready'), true).kind).toBe('ready');
  });

  it('says the engine is warming only from the record', () => {
    const s = state([svc('a')]);
    expect(cardFace(s, null, rt('a', 'loading', { warming: true }), true)).toMatchObject({ kind: 'loading', warming: true });
    expect(cardFace(s, null, rt('a', 'loading', { warming: 'yes' }), true)).toMatchObject({ kind: 'loading', warming: false });
  });

  it('reads disabled before failed before the status', () => {
    expect(cardState(svc('a', { enabled: false }), { id: 'a', status: 'ready', failed: true })).toBe('off');
    expect(cardState(svc('a'), { id: 'a', status: 'ready', failed: true })).toBe('failed');
    expect(cardState(svc('a'), undefined)).toBe('hibernated');
  });

  it.each([
    [{ crashed: true, safeMode: true, wasAwake: true, addedNow: true }, 'crashed'],
    [{ crashed: false, safeMode: true, wasAwake: true, addedNow: true }, 'safe'],
    [{ crashed: false, safeMode: false, wasAwake: true, addedNow: true }, 'unloaded'],
    [{ crashed: false, safeMode: false, wasAwake: false, addedNow: true }, 'added'],
    [{ crashed: false, safeMode: false, wasAwake: false, addedNow: false }, 'notYet'],
  ])('asleep because %o: %s', (facts, reason) => {
    expect(sleepReason(facts)).toBe(reason);
  });

  it.each([
    ['https://mail.example.com:8443/x', 'mail.example.com:8443'],
    ['not an address', 'not an address'],
  ])('names the host of %s', (address, host) => expect(hostOf(address)).toBe(host));
});

describe('the find bar', () => {
  it.each([
    [null, null, ''],
    [null, 2, ''],
    [0, null, 'No matches'],
    [0, 1, 'No matches'],
    [1, null, '1 match'],
    [3, 2, '2 of 3'],
    [3, 3, '3 of 3'],
    [3, 4, '3 matches'],
    [3, 0, '3 matches'],
    [1200, 7, '7 of 1,200'],
  ])('count %s at %s reads "%s"', (count, pos, line) => expect(countLine(count, pos)).toBe(line));

  it.each([
    ['strip', 40.2, 49],
    ['cut', 40.2, 0],
    ['float', 40.2, 0],
    [null, 40.2, 0],
    ['strip', undefined, 0],
  ])('sits below a %s toast of %s at %s', (mode, height, top) => {
    expect(findBarTop(mode, height)).toBe(top);
    if (mode === 'strip' && height !== undefined) {
      // The page starts 8 below the bar: the bar's top in the stage, plus the stage's own 8, plus 36 and 8.
      const rect = layoutRect({ inset: 232, toastMode: 'strip', toastHeight: height, findShown: true, findHeight: 36 });
      expect(rect.top).toBe(8 + top + 36 + 8);
    }
  });

  it.each([
    [[true, 4], 4],
    [[false, 0], 0],
    [[true, -1], null],
    [[true, '4'], null],
    [null, null],
    [{ count: 4 }, null],
  ])('takes the count of the answer %j as %s', (answer, count) => expect(answerCount(answer)).toBe(count));

  it.each([
    [svc('a'), { id: 'a', status: 'ready' as const }, true],
    [svc('a'), { id: 'a', status: 'loading' as const }, true],
    [svc('a'), { id: 'a', status: 'hibernated' as const }, false],
    [svc('a'), undefined, false],
    [svc('a', { enabled: false }), { id: 'a', status: 'ready' as const }, false],
  ])('can search %#', (service, record, can) => expect(canSearch(service, record)).toBe(can));
});

describe('the permission prompt', () => {
  const ask = (extra: Partial<MediaAsk>): MediaAsk => ({ no: 1, ver: 0, id: 'a', name: 'A', host: 'meet.example.com', once: false, ...extra });

  it.each([
    [{ location: true, screen: true, camera: true, mic: true }, 'Team wants to know your location', 'location'],
    [{ screen: true, camera: true, mic: true }, 'Team wants to share your screen', 'screen'],
    [{ camera: true, mic: true }, 'Team wants to use your camera and microphone', 'media'],
    [{ camera: true }, 'Team wants to use your camera', 'media'],
    [{ mic: true }, 'Team wants to use your microphone', 'media'],
    [{ mic: true, once: true }, 'meet.example.com wants to use your microphone', null],
  ])('%o: "%s", kept in %s', (kinds, title, setting) => {
    expect(askTitle(ask(kinds), 'Team')).toBe(title);
    expect(askSetting(ask(kinds))).toBe(setting);
  });

  it('offers "Only this time" only where the answer could be kept', () => {
    expect(askButtons(ask({ camera: true })).map((b) => [b.choice, b.label])).toEqual([
      ['deny', 'Don’t allow'],
      ['once', 'Only this time'],
      ['allow', 'Allow'],
    ]);
    expect(askButtons(ask({ camera: true, once: true })).map((b) => [b.choice, b.label])).toEqual([
      ['deny', 'Don’t allow'],
      ['allow', 'Allow this time'],
    ]);
  });

  it.each([
    [0, 3, false, 1],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [-1, 3, false, 0],
    [-1, 3, true, 2],
    [0, 0, false, -1],
  ])('Tab from %s of %s (back %s) goes to %s', (at, count, back, next) => expect(cycle(at, count, back)).toBe(next));
});

describe('Windows Hello on its own', () => {
  const base: HelloFacts = {
    available: true,
    triedThisShowing: false,
    focused: true,
    visible: true,
    byHand: false,
    stateLoaded: true,
    awayThisShowing: false,
  };

  it.each([
    ['an idle lock, focused', {}, true],
    ['not available', { available: false }, false],
    ['tried already this showing', { triedThisShowing: true }, false],
    ['the window without focus', { focused: false }, false],
    ['the window hidden', { visible: false }, false],
    ['locked by hand', { byHand: true }, false],
    ['locked by hand, then away', { byHand: true, awayThisShowing: true }, true],
    ['locked by hand before the state was read', { byHand: true, stateLoaded: false }, true],
  ])('%s', (_name, change, start) => expect(helloOnItsOwn({ ...base, ...change })).toBe(start));
});
