import { describe, expect, it } from 'vitest';
import type { Service, Settings } from '../../shell/types';
import { pressedCombo, serviceKeyProblem } from './keyCombo';
import {
  accountPart,
  advancedChanged,
  advancedErrors,
  advancedPatch,
  asleepLine,
  coverRect,
  firstError,
  formOf,
  nameSuggestion,
  permissionDesc,
  stepZoom,
  tileLabelOf,
  utf8Bytes,
  zoomChoices,
  zoomDirection,
  type AdvancedForm,
} from './rules';

function svc(id: string, extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'gmail',
    name: 'Gmail',
    url: 'https://mail.google.com',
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

describe('zoom', () => {
  it('offers the sorted choices with the current zoom among them', () => {
    expect(zoomChoices(1)).toEqual([0.9, 1, 1.1, 1.25]);
    expect(zoomChoices(1.5)).toEqual([0.9, 1, 1.1, 1.25, 1.5]);
    expect(zoomChoices(0.67)).toEqual([0.67, 0.9, 1, 1.1, 1.25]);
  });

  it.each([
    [0.9, 1, 0],
    [1.5, 1, 0],
    [0.9, 1.25, 1],
    [1.25, 0.9, -1],
  ])('from %d towards %d goes %d', (from, to, dir) => {
    expect(zoomDirection(from, to)).toBe(dir);
  });

  // The core's answer to each direction, along its steps.
  function core(start: number) {
    const steps = [0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0];
    let at = steps.indexOf(start);
    const sent: number[] = [];
    const step = async (dir: -1 | 0 | 1) => {
      sent.push(dir);
      at = dir === 0 ? steps.indexOf(1) : Math.min(steps.length - 1, Math.max(0, at + dir));
      return steps[at];
    };
    return { sent, step };
  }

  it.each<[number, number, number[], number]>([
    [0.9, 1.25, [1, 1, 1], 1.25],
    [1.25, 0.9, [-1, -1, -1], 0.9],
    [1.5, 1, [0], 1],
    [1, 1, [], 1],
  ])('steps from %d to %d by %j', async (from, to, sent, reached) => {
    const fake = core(from);
    const result = await stepZoom(from, to, fake.step);
    expect(fake.sent).toEqual(sent);
    expect(result).toEqual({ zoom: reached });
  });

  it('stops at a failure, keeping the zoom reached, and never runs more than 16 rounds', async () => {
    let n = 0;
    const result = await stepZoom(0.9, 1.25, async () => {
      if (++n === 2) throw 'gone';
      return 1;
    });
    expect(result).toEqual({ zoom: 1, failure: 'gone' });
    // A core that answers a zoom off every step never meets the target.
    let rounds = 0;
    let z = 1;
    await stepZoom(1, 1.25, async () => {
      rounds++;
      z = z === 1.01 ? 1.02 : 1.01;
      return z;
    });
    expect(rounds).toBe(16);
  });
});

describe('icon letter', () => {
  it.each<[string, string | undefined]>([
    ['  ab c ', 'ab'],
    ['x', 'x'],
    ['   ', undefined],
    ['👍🏽👍🏽👍🏽', '👍🏽👍🏽'],
    ['🇩🇪🇫🇷🇮🇹', '🇩🇪🇫🇷'],
    ['é́x', 'é́x'],
  ])('%j gives %j', (text, label) => {
    expect(tileLabelOf(text)).toBe(label);
  });
});

describe('a picture covers the icon', () => {
  it.each([
    [300, 100, { x: -64, y: 0, w: 192, h: 64 }],
    [100, 300, { x: 0, y: -64, w: 64, h: 192 }],
    [32, 32, { x: 0, y: 0, w: 64, h: 64 }],
  ])('%d × %d lands at %j', (w, h, rect) => {
    expect(coverRect(w, h)).toEqual(rect);
  });
});

describe('asleep line', () => {
  it.each([
    [0, 'Asleep: no notifications until you open it.'],
    [15, 'Asleep. Checked for new messages every 15 min.'],
    [60, 'Asleep. Checked for new messages every hour.'],
    [120, 'Asleep. Checked for new messages every 2 h.'],
  ])('%d minutes', (minutes, text) => {
    expect(asleepLine(minutes)).toBe(text);
  });
});

describe('name suggestion', () => {
  const title = 'Inbox (3) - jane@example.com - Gmail';
  it.each<[string, Service, Service[], string | undefined, string | null]>([
    ['a second account of the recipe', svc('a'), [svc('a'), svc('b')], title, 'Gmail (jane@example.com)'],
    ['a numbered name', svc('a', { name: 'Gmail 2' }), [svc('a', { name: 'Gmail 2' })], title, 'Gmail (jane@example.com)'],
    ['the only account', svc('a'), [svc('a')], title, null],
    ['a name of its own', svc('a', { name: 'Work mail' }), [svc('a', { name: 'Work mail' }), svc('b')], title, null],
    ['a private service', svc('a', { private: true }), [svc('a', { private: true }), svc('b')], title, null],
    ['a title without an account', svc('a'), [svc('a'), svc('b')], 'Inbox', null],
  ])('%s', (_, service, services, pageTitle, suggestion) => {
    expect(nameSuggestion(service, 'Gmail', pageTitle, services)).toBe(suggestion);
  });

  it('finds the address in a title', () => {
    expect(accountPart('Chat | bob.smith+x@corp.co.uk')).toBe('bob.smith+x@corp.co.uk');
    expect(accountPart(undefined)).toBeNull();
  });
});

describe('advanced form', () => {
  const base: AdvancedForm = { url: 'https://a.example.com', userAgent: '', css: '', script: '', ownSite: true, hosts: '', unread: '' };
  const parses = (s: string) => !/[[(]$|^\d/.test(s);

  it.each<[string, Partial<AdvancedForm>, Record<string, string>]>([
    ['an empty address', { url: '  ' }, { url: 'Enter a URL.' }],
    ['a single word', { url: 'intranet' }, { url: 'Enter a web address, like https://example.com.' }],
    ['another scheme', { url: 'ftp://files.example.com' }, { url: 'Enter a web address, like https://example.com.' }],
    ['a word with a port', { url: 'intranet:8080' }, {}],
    ['CSS of 65,536 bytes', { css: 'a'.repeat(65_534) + 'é' }, {}],
    ['CSS one multi-byte character over', { css: 'a'.repeat(65_535) + 'é' }, { css: 'Too long: the limit is 64 KB (65,536 bytes).' }],
    ['a script over', { script: '€'.repeat(21_846) }, { script: 'Too long: the limit is 64 KB (65,536 bytes).' }],
    ['a selector with a comment', { unread: '.badge /* count */' }, { unread: 'Leave out comments (/* */).' }],
    ['a broken selector', { unread: '.badge[' }, { unread: 'Enter a CSS selector, like .unread-count.' }],
    ['a good selector', { unread: ' .unread-count ' }, {}],
  ])('%s', (_, change, errors) => {
    expect(advancedErrors({ ...base, ...change }, parses)).toEqual(errors);
  });

  it('counts bytes as UTF-8', () => {
    expect(utf8Bytes('aé€😀')).toBe(1 + 2 + 3 + 4);
  });

  it('names the first bad field in the order address, CSS, script, selector', () => {
    expect(firstError({ unread: 'x', script: 'y', css: 'z' })).toBe('css');
    expect(firstError({ unread: 'x', url: 'y' })).toBe('url');
    expect(firstError({})).toBeNull();
  });

  it.each<[string, string]>([
    ['example.com', 'https://example.com'],
    ['  intranet:8080/app ', 'https://intranet:8080/app'],
    ['http://localhost:3000/', 'http://localhost:3000'],
  ])('stores %j as %j', (typed, stored) => {
    expect(advancedPatch({ ...base, url: typed }).url).toBe(stored);
  });

  it('stores blank texts as none, hosts by line, and own site only with a script', () => {
    expect(
      advancedPatch({ ...base, userAgent: '  ', css: ' \n', script: '', ownSite: false, hosts: ' login.a.com \n\n sso.b.com', unread: ' ' }),
    ).toEqual({
      url: 'https://a.example.com',
      userAgent: null,
      css: null,
      script: null,
      scriptOwnSite: false,
      openHosts: ['login.a.com', 'sso.b.com'],
      unreadSelector: null,
    });
    expect(advancedPatch({ ...base, script: 'go()', ownSite: true }).scriptOwnSite).toBe(true);
  });

  it('reads the stored record into the form and sees what differs', () => {
    const stored = svc('a', { url: 'https://a.example.com', script: 'go()', scriptOwnSite: false, openHosts: ['x.com', 'y.com'] });
    const form = formOf(stored);
    expect(form).toMatchObject({ ownSite: false, hosts: 'x.com\ny.com', script: 'go()' });
    expect(advancedChanged(form, stored)).toBe(false);
    expect(advancedChanged({ ...form, hosts: 'x.com' }, stored)).toBe(true);
    expect(advancedChanged({ ...form, ownSite: true }, stored)).toBe(true);
    // An address stored with its "/" is the same address.
    const slash = svc('c', { url: 'https://c.example.com/' });
    expect(advancedChanged(formOf(slash), slash)).toBe(false);
    expect(advancedChanged({ ...formOf(slash), url: 'c.example.com' }, slash)).toBe(false);
    // A stored record without the optional fields matches an empty form.
    expect(advancedChanged(formOf(svc('b')), svc('b'))).toBe(false);
  });
});

describe('own key', () => {
  const press = (key: string, code: string, mods: Partial<KeyboardEvent> = {}) =>
    pressedCombo({ key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

  // The combos the shortcut handler compares a service's key with: the backquote is "`", never a word.
  it.each([
    [press('J', 'KeyJ', { ctrlKey: true, shiftKey: true }), 'mod+shift+j'],
    [press('1', 'Digit1', { altKey: true }), 'alt+1'],
    [press('F7', 'F7'), 'f7'],
    [press('`', 'Backquote', { altKey: true }), 'alt+`'],
    [press('@', 'Digit2', { ctrlKey: true, altKey: true }), '@'],
  ])('a press gives %s', (combo, expected) => {
    expect(combo).toBe(expected);
  });

  const services = [svc('a', { name: 'Mail' }), svc('b', { name: 'Chat', key: 'mod+shift+y' })];
  const remapped = { keyMap: { downloads: 'mod+shift+l', find: 'mod+k' }, disabledKeys: ['print'] } as unknown as Settings;
  it.each<[string, string, Settings | undefined, string | null]>([
    ['a bare letter', 'j', undefined, 'Hold Ctrl or Alt with the key.'],
    ['an unusable key', 'mod+enter', undefined, 'Ctrl+ENTER can’t be used. Try a letter, a number or an F key.'],
    ['reserved', 'mod+c', undefined, 'Ctrl+C is kept for the system or Ombrix.'],
    ['reserved F key', 'f5', undefined, 'F5 is kept for the system or Ombrix.'],
    ['taken by an action', 'mod+j', undefined, 'Ctrl+J is already the key for Downloads.'],
    ['taken by the unread action', 'mod+shift+j', undefined, 'Ctrl+Shift+J is already the key for Next service with unread.'],
    ['taken by a jump key', 'mod+3', undefined, 'Ctrl+3 is already the key for Jump to service 1–9.'],
    ['taken by a jump key moved to Alt', 'alt+3', { keyMap: { service: 'alt+1' } } as unknown as Settings, 'Alt+3 is already the key for Jump to service 1–9.'],
    ['taken by the user’s key map', 'mod+k', remapped, 'Ctrl+K is already the key for Find in page.'],
    ['taken by a switched-off action', 'mod+p', remapped, 'Ctrl+P is already the key for Print page.'],
    ['taken by another service', 'mod+shift+y', undefined, 'Ctrl+Shift+Y is already the key for Chat.'],
    ['an action key remapped away is free', 'mod+j', remapped, null],
    ['the old find key, remapped away, is free', 'mod+f', remapped, null],
    ['a free Alt key', 'alt+3', undefined, null],
    ['a free F key', 'f7', undefined, null],
  ])('%s: %s', (_case, combo, settings, problem) => {
    expect(serviceKeyProblem(settings, services, 'a', combo)).toBe(problem);
  });

  it('lets a service keep its own key', () => {
    expect(serviceKeyProblem(undefined, services, 'b', 'mod+shift+y')).toBeNull();
  });
});

describe('permission answers', () => {
  it.each([
    ['ask', false, 'Ask prompts the first time and keeps your answer.'],
    ['allow', false, 'Allowed without asking on its own pages.'],
    ['deny', false, 'Always refused; the page is told no.'],
    ['ask', true, 'Asked every time; no answer is kept.'],
    ['allow', true, 'Still asked every time; a private service keeps no Allow.'],
    ['deny', true, 'Always refused; the page is told no.'],
  ])('%s, private %s', (value, isPrivate, text) => {
    expect(permissionDesc(value, isPrivate)).toBe(text);
  });
});
