import { describe, expect, it } from 'vitest';
import { findSettingsRows } from './settingsSource';
import type { AppState, RuntimeStatus, Service } from '../types';
import { maskCode, namesTime, type PaletteContext } from './rows';
import { matchScore, normalise, oneTypo } from './score';
import { emptyView, frequencyOrder, looksLikeHost, recipeScore, search } from './search';

function svc(id: string, name: string, extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'custom',
    name,
    url: `https://${id}.example.com/`,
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

function context(services: Service[], more: Partial<PaletteContext> = {}, state: Partial<AppState> = {}): PaletteContext {
  const runtime: Record<string, RuntimeStatus> = {};
  for (const s of services) runtime[s.id] = { id: s.id, status: 'ready' };
  return {
    state: { services, workspaces: [], settings: {}, activeService: services[0]?.id ?? null, ...state },
    runtime,
    cardId: services[0]?.id ?? null,
    recent: [],
    lastOther: null,
    downloads: [],
    notes: [],
    code: null,
    update: null,
    fullscreen: false,
    narrow: false,
    compact: false,
    dark: true,
    added: {},
    everAwake: {},
    now: new Date(2026, 5, 1, 12, 0).getTime(),
    ...more,
  };
}

const none = () => [];
const titles = (groups: ReturnType<typeof search>) => groups.flatMap((g) => g.rows.map((s) => s.row.title));
const rowsOf = (groups: ReturnType<typeof search>) => groups.flatMap((g) => g.rows);

describe('matchScore', () => {
  it.each([
    ['sl', 'slack', false, false, 140],
    ['sl', 'spotify library', false, false, 25],
    ['li', 'spotify library', false, false, 100 - 8 + 25],
    ['ack', 'slack', false, false, 100 - 2],
    ['', 'anything', false, false, 0],
    ['xq', 'slack', false, false, -1],
    ['sl', 'spotify library', true, false, -1],
    // a vowel counts only right after the previous match
    ['sa', 'slack', false, false, -1],
    // short queries do not match inside another word
    ['sb', 'spotify library', false, false, -1],
    // letters in order for longer queries: s(3) l(4) c(1) k(4) e... missing
    ['slckx', 'slack', false, false, -1],
    ['slckk', 'slack kit', false, false, 3 + 4 + 1 + 4 + 3],
  ])('%s in %s (words %s, strict %s) = %d', (q, text, words, strict, score) => {
    expect(matchScore(q, text, words, strict)).toBe(score);
  });

  it('scores strict initials only along word starts or adjacent letters', () => {
    expect(matchScore('mad', 'mute all sound', false, false)).toBeGreaterThan(0);
    expect(matchScore('mte', 'mute all sound', false, true)).toBe(-1);
  });

  it('normalises accents and case', () => {
    expect(normalise('Crème Brûlée')).toBe('creme brulee');
  });
});

describe('oneTypo', () => {
  it.each([
    ['gmial', 'gmail', true],
    ['gmaill', 'gmail', true],
    ['gmal', 'gmail', false], // four letters: too short for the fallback
    ['gnail', 'my gmail', true],
    ['gmxyz', 'gmail', false],
    ['gmail', 'gmail', false],
  ])('%s ~ %s: %s', (q, text, ok) => {
    expect(oneTypo(q, text)).toBe(ok);
  });
});

describe('search', () => {
  it('orders Slack (140) above Spotify Library (25) for "sl"', () => {
    const ctx = context([svc('spot', 'Spotify Library'), svc('slack', 'Slack')]);
    const services = rowsOf(search('sl', ctx, none)).filter((s) => s.row.group === 'services');
    expect(services.map((s) => [s.row.title, s.score])).toEqual([
      ['Slack', 140],
      ['Spotify Library', 25],
    ]);
  });

  it.each(['mute slack', 'slack mute'])('"%s" offers to turn off Slack notifications while on', (q) => {
    const on = context([svc('mail', 'Mail'), svc('slack', 'Slack')]);
    expect(titles(search(q, on, none))).toContain('Turn off Slack notifications');
    const off = context([svc('mail', 'Mail'), svc('slack', 'Slack', { notifications: false })]);
    expect(titles(search(q, off, none))).not.toContain('Turn off Slack notifications');
    expect(titles(search('unmute slack', off, none))).toContain('Turn on Slack notifications');
  });

  it('finds "gmial" by the one-typo fallback alone', () => {
    const ctx = context([svc('gm', 'Gmail'), svc('cal', 'Calendar')]);
    const found = rowsOf(search('gmial', ctx, none)).filter((s) => s.row.group === 'services');
    expect(found.map((s) => [s.row.title, s.score])).toEqual([['Gmail', 20]]);
    // With a service matching otherwise, no fallback rows come.
    const other = context([svc('gm', 'Gmail'), svc('gi', 'Gmial tracker')]);
    expect(rowsOf(search('gmial', other, none)).filter((s) => s.row.group === 'services').map((s) => s.row.title)).toEqual([
      'Gmial tracker',
    ]);
  });

  it.each(['pause 2h', 'pause 3 hours', 'pause until 17:30', 'pause tomorrow'])('"%s" shows the four choices directly', (q) => {
    const ctx = context([svc('mail', 'Mail')]);
    const pauses = titles(search(q, ctx, none)).filter((t) => t.startsWith('Pause notifications'));
    expect(pauses).toEqual([
      'Pause notifications for 1 hour',
      'Pause notifications for 3 hours',
      expect.stringMatching(/^Pause notifications until \d/),
      'Pause notifications until tomorrow',
    ]);
  });

  it.each([
    ['2h', true],
    ['pause 12 hrs', true],
    ['08:00', true],
    ['Tomorrow', true],
    ['pause', false],
    ['h2', false],
  ])('namesTime(%s) = %s', (q, yes) => {
    expect(namesTime(q)).toBe(yes);
  });

  it('offers "Open in {name}" for the owner first and "Open here in {name}" for the shown', () => {
    const ctx = context([svc('notes', 'Notes'), svc('board', 'Board', { url: 'https://board.example.com/' })]);
    const groups = search('https://board.example.com/team/42', ctx, none);
    expect(groups[0].group).toBe('link');
    expect(groups[0].rows.map((s) => s.row.title)).toEqual(['Open in Board', 'Open here in Notes']);
    expect(groups[0].rows[1].row.sub).toBe('board.example.com · shown inside Notes');
  });

  it('offers only "Add {host} as a service" for a host-like query matching nothing', () => {
    const ctx = context([svc('mail', 'Mail')]);
    const groups = search('zzqx-docs.org', ctx, none);
    expect(groups.map((g) => [g.group, g.rows.map((s) => s.row.title)])).toEqual([
      ['add', ['Add zzqx-docs.org as a service']],
    ]);
  });

  it.each([
    ['example.org', 'example.org'],
    ['docs.example.org/path', 'docs.example.org'],
    ['no dots', null],
    ['a/b.org', null],
    ['host.x', null],
  ])('looksLikeHost(%s) = %s', (q, host) => {
    expect(looksLikeHost(q)).toBe(host);
  });

  it('puts setting rows from the index after the others, at most six', () => {
    const ctx = context([svc('mail', 'Mail')]);
    const lookup = () =>
      Array.from({ length: 8 }, (_, i) => ({ id: `s${i}`, title: `Theme ${i}`, section: 'appearance', score: 50 - i }));
    const settings = search('theme', ctx, lookup).find((g) => g.group === 'settings');
    expect(settings?.rows.map((s) => s.row.title)).toEqual(['Theme 0', 'Theme 1', 'Theme 2', 'Theme 3', 'Theme 4', 'Theme 5']);
  });

  it('finds a setting through the panel\'s own index, naming its section and opening it there', () => {
    const ctx = context([svc('mail', 'Mail')]);
    const row = search('gpu', ctx, findSettingsRows).find((g) => g.group === 'settings')?.rows[0]?.row;
    expect(row?.title).toBe('Use hardware acceleration');
    expect(row?.sub).toBe('Memory');
    expect(row?.act).toEqual({ do: 'setting', section: 'memory', focus: row?.id.slice(2) });
  });

  it('leaves out a general row that a verb row repeats', () => {
    const ctx = context([svc('slack', 'Slack')]);
    const rows = rowsOf(search('mute slack', ctx, none)).filter((s) => s.row.title === 'Turn off Slack notifications');
    expect(rows.map((s) => s.row.id)).toEqual(['v:mute:slack']);
  });

  it.each([
    ['developer tools on', { devtools: true }, true],
    ['developer tools off', {}, false],
    ['a private service', { devtools: true, private: true }, false],
  ])('offers to inspect the shown service only with %s', (_name, extra, offered) => {
    const ctx = context([svc('mail', 'Mail', extra)]);
    expect(titles(search('inspect', ctx, none)).includes('Inspect Mail')).toBe(offered);
  });

  it('adds recipe rows for "add" and a name, none for "add" alone', () => {
    const ctx = context([svc('mail', 'Mail')]);
    expect(titles(search('add slack', ctx, none))).toContain('Add Slack');
    expect(titles(search('add', ctx, none)).filter((t) => t.startsWith('Add ') && t !== 'Add service')).toEqual([]);
  });
});

describe('recipeScore', () => {
  it.each([
    ['sla', { name: 'Slack', id: 'slack' }, 140],
    ['ack', { name: 'Slack', id: 'slack' }, 3],
    ['tea', { name: 'Microsoft Teams', id: 'msteams' }, 100 - 10 + 25],
  ])('%s for %j = %d', (q, recipe, score) => {
    expect(recipeScore(q, recipe)).toBe(score);
  });
});

describe('masked codes', () => {
  it.each([
    ['123 456', '12• •56'],
    ['123456', '12••56'],
    ['AB12CD34', 'AB••••34'],
    ['12345', '12345'],
  ])('%s shows as %s', (code, masked) => {
    expect(maskCode(code)).toBe(masked);
  });
});

describe('the empty view', () => {
  it('lists services by frequency, the suggestions and the newest notifications', () => {
    const services = [svc('a', 'A'), svc('b', 'B'), svc('c', 'C'), svc('d', 'D', { enabled: false })];
    const ctx = context(services, {
      cardId: 'a',
      recent: ['a', 'c', 'b'],
      notes: [1, 2, 3, 4].map((n) => ({ seq: n, serviceId: 'b', silenced: false, title: `t${n}`, body: '', at: 0 })),
    });
    ctx.runtime.b = { id: 'b', status: 'ready', unread: 2 };
    expect(frequencyOrder(ctx)).toEqual(['b', 'c', 'a', 'd']);
    const view = emptyView(ctx, ['a:reloadAll', 'a:add', 'a:settings', 'a:about'], 800);
    expect(view.map((g) => [g.group, g.rows.map((s) => s.row.title)])).toEqual([
      ['services', ['B', 'C', 'A']],
      ['suggested', ['Pause notifications…', 'Add service', 'Downloads', 'Reload all services', 'Settings']],
      ['recent', ['B · t1', 'B · t2', 'B · t3']],
    ]);
  });

  it('shows fewer services under a code and in a low window', () => {
    const services = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => svc(id, id.toUpperCase()));
    const code = { serviceId: 'a', serviceName: 'A', code: '123 456' };
    const count = (more: Partial<PaletteContext>, height: number) =>
      emptyView(context(services, more), [], height).find((g) => g.group === 'services')?.rows.length;
    expect([count({}, 800), count({ code }, 800), count({}, 600), count({ code }, 600)]).toEqual([5, 3, 3, 2]);
  });
});
