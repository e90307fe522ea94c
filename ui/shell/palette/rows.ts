// The palette's rows, built from what the chrome knows each time it changes. Each row carries its own action.
import type { AppState, DownloadRow, RuntimeStatus, Service, UpdateInfo } from '../types';
import { hostOf, recipeById, recipes, type Recipe } from '../recipes';
import { boundCombo, keyLabel } from '../keyMap';
import { kt } from '../text/keys';
import { formatDay, formatList, formatTime } from '../format';

export type Group =
  | 'code'
  | 'link'
  | 'services'
  | 'recent'
  | 'downloads'
  | 'workspaces'
  | 'actions'
  | 'settings'
  | 'add'
  | 'suggested';

export const GROUP_ORDER: readonly Group[] = [
  'code', 'link', 'services', 'recent', 'downloads', 'workspaces', 'actions', 'settings', 'add',
];

// What running a row asks of the chrome: the palette hands each to its runner, so that the rows stay plain.
export type Act =
  | { do: 'show'; id: string }
  | { do: 'workspace'; id: string | null }
  | { do: 'copyCode' }
  | { do: 'note'; id: string; seq: number }
  | { do: 'clearRecent' }
  | { do: 'shortcut'; combo: string }
  | { do: 'service'; what: ServiceAct; id: string; confirm?: boolean }
  | { do: 'membership'; id: string; ws: string; add: boolean }
  | { do: 'moveTo'; id: string; ws: string }
  | { do: 'duplicate'; id: string }
  | { do: 'home'; id: string }
  | { do: 'inspect'; id: string }
  | { do: 'printTries'; id: string }
  | { do: 'zoom'; id: string; dir: number }
  | { do: 'install' }
  | { do: 'app'; what: AppAct }
  | { do: 'pause'; kind: string | null }
  | { do: 'download'; id: string; reveal: boolean }
  | { do: 'setting'; section: string; focus: string }
  | { do: 'addRecipe'; recipe: string }
  | { do: 'addAddress'; url: string }
  | { do: 'open'; id: string; url: string; here: boolean };

export type ServiceAct =
  | 'reload' | 'wake' | 'sleep' | 'muted' | 'darkPages' | 'notifications' | 'keepAwake' | 'enabled' | 'rename'
  | 'details' | 'browser' | 'copyUrl' | 'remove';

export type AppAct =
  | 'dnd' | 'muteAll' | 'add' | 'newWs' | 'settings' | 'downloads' | 'theme' | 'sidebar' | 'fullscreen' | 'backup'
  | 'reloadAll' | 'sleepOthers' | 'shortcuts' | 'about' | 'restart' | 'quit' | 'lock';

export interface Row {
  id: string;
  title: string;
  sub?: string;
  key?: string;
  kw?: string;
  group: Group;
  svcId?: string;
  ws?: string;
  recipe?: string;
  code?: string;
  sc?: number;
  scoped?: boolean;
  open?: Row[];
  ask?: 'workspace' | 'time';
  alt?: Act;
  revealOnly?: boolean;
  at?: number; // a recent notification's time, for ordering by age
  act: Act;
}

export interface RecentNote {
  seq: number;
  serviceId: string;
  silenced: boolean;
  from?: string | null;
  title: string;
  body: string;
  at: number;
}

export interface OneTimeCode {
  serviceId: string;
  serviceName: string;
  code: string;
}

export interface PaletteContext {
  state: AppState;
  runtime: Record<string, RuntimeStatus>;
  cardId: string | null;
  recent: readonly string[];
  lastOther: string | null;
  downloads: readonly DownloadRow[];
  notes: readonly RecentNote[];
  code: OneTimeCode | null;
  update: UpdateInfo | null;
  fullscreen: boolean;
  narrow: boolean;
  compact: boolean;
  dark: boolean;
  added: Readonly<Record<string, true>>;
  everAwake: Readonly<Record<string, true>>;
  now: number;
}

function key(ctx: PaletteContext, combo: string): string | undefined {
  const bound = boundCombo(ctx.state.settings, combo);
  return bound ? keyLabel(bound) : undefined;
}

export function isAsleep(ctx: PaletteContext, s: Service): boolean {
  const status = ctx.runtime[s.id]?.status;
  if (status === 'loading' || status === 'ready') return false;
  // Added in this session and never awake yet: not asleep, just not started.
  return !(ctx.added[s.id] && !ctx.everAwake[s.id]);
}

export function hasUnread(ctx: PaletteContext, s: Service): boolean {
  const status = ctx.runtime[s.id];
  return s.enabled && ((status?.unread ?? 0) > 0 || status?.attention === true);
}

// Asked once per build of the rows, not per row: it looks at every service.
export function sharing(ctx: PaletteContext): boolean {
  return Object.values(ctx.runtime).some((r) => r?.capturing === 'screen' || r?.sharing === true);
}

function serviceRow(ctx: PaletteContext, s: Service, hidden: boolean): Row {
  const marks: string[] = [hostOf(s.url)];
  if (s.enabled) {
    if (isAsleep(ctx, s) && ctx.runtime[s.id]) marks.push(ctx.runtime[s.id]?.crashed ? kt('pal.asleepBroken') : kt('pal.asleep'));
    if (!s.notifications) marks.push(kt('pal.notificationsOff'));
  } else marks.push(kt('pal.disabled'));
  const kw: string[] = [];
  const title = ctx.runtime[s.id]?.title;
  if (title && !hidden) kw.push(title);
  if (hasUnread(ctx, s)) kw.push('unread');
  return {
    id: `s:${s.id}`,
    title: s.name,
    sub: marks.filter(Boolean).join(' · '),
    key: s.key ? keyLabel(s.key) : undefined,
    kw: kw.join(' '),
    group: 'services',
    svcId: s.id,
    act: { do: 'show', id: s.id },
  };
}

export function age(ms: number): string {
  const minutes = Math.floor(ms / 60_000);
  if (minutes < 1) return kt('pal.justNow');
  if (minutes < 60) return kt('pal.minAgo', { n: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return kt('pal.hAgo', { n: hours });
  return kt('pal.dAgo', { n: Math.floor(hours / 24) });
}

function noteRows(ctx: PaletteContext): Row[] {
  const rows: Row[] = [];
  const hidden = sharing(ctx);
  ctx.notes.forEach((note, i) => {
    const s = ctx.state.services.find((x) => x.id === note.serviceId);
    if (!s) return;
    const text = hidden ? kt('pal.newMessage') : [note.title, note.body].filter(Boolean).join(': ');
    const since = age(ctx.now - note.at);
    rows.push({
      id: `n:${i}`,
      title: [s.name, hidden ? '' : note.from ?? '', text].filter(Boolean).join(' · '),
      sub: note.silenced ? kt('pal.silenced', { age: since }) : since,
      kw: note.silenced ? 'notification recent silenced' : 'notification recent',
      group: 'recent',
      svcId: s.id,
      at: note.at,
      act: { do: 'note', id: s.id, seq: note.seq },
    });
  });
  return rows;
}

function scopedRows(ctx: PaletteContext, s: Service): Row[] {
  const name = s.name;
  const rows: Row[] = [];
  const loaded = s.enabled && !isAsleep(ctx, s);
  const status = ctx.runtime[s.id];
  const add = (id: string, title: string, act: Act, extra: Partial<Row> = {}) =>
    rows.push({
      id: `a:${id}`,
      title,
      group: 'actions',
      scoped: true,
      svcId: s.id,
      act,
      ...extra,
      // The sub names the service unless the title already does.
      sub: extra.sub ?? (title.includes(name) ? undefined : name),
    });
  const svc = (what: ServiceAct): Act => ({ do: 'service', what, id: s.id });
  if (loaded) add('reload', kt('pal.reload', { name }), svc('reload'), { key: key(ctx, 'mod+r') });
  if (s.enabled && isAsleep(ctx, s)) add('wake', kt('pal.wake', { name }), svc('wake'));
  if (loaded) add('sleep', kt('pal.sleep', { name }), svc('sleep'), { kw: 'sleep hibernate unload' });
  if (loaded && status?.canBack) add('back', kt('pal.back1'), { do: 'shortcut', combo: 'mod+[' }, { key: key(ctx, 'mod+[') });
  if (loaded && status?.canForward) add('forward', kt('pal.forward'), { do: 'shortcut', combo: 'mod+]' }, { key: key(ctx, 'mod+]') });
  if (loaded) add('home', kt('pal.home', { name }), { do: 'home', id: s.id }, { kw: 'start page first' });
  if (loaded) add('find', kt('pal.find'), { do: 'shortcut', combo: 'mod+f' }, { key: key(ctx, 'mod+f'), kw: 'search text' });
  if (loaded) {
    add('zoomIn', kt('pal.zoomIn'), { do: 'zoom', id: s.id, dir: 1 }, { kw: 'zoom bigger larger text size' });
    add('zoomOut', kt('pal.zoomOut'), { do: 'zoom', id: s.id, dir: -1 }, { kw: 'zoom smaller text size' });
  }
  if (loaded && status?.status === 'ready')
    add('print', kt('pal.print'), { do: 'printTries', id: s.id }, { key: key(ctx, 'mod+p'), kw: 'paper pdf' });
  if (loaded && s.devtools === true && !s.private)
    add('inspect', kt('pal.inspect', { name }), { do: 'inspect', id: s.id }, { kw: 'devtools developer tools inspector console debug elements' });
  const zoom = typeof s.zoom === 'number' ? s.zoom : 1;
  if (loaded && zoom !== 1)
    add('resetZoom', kt('pal.resetZoom', { pct: `${Math.round(zoom * 100)}%` }), { do: 'zoom', id: s.id, dir: 0 }, { key: key(ctx, 'mod+0'), kw: 'zoom 100' });
  add('sound', kt(s.muted ? 'pal.unmute' : 'pal.mute', { name }), svc('muted'), { kw: 'audio volume speaker' });
  add('dark', kt(s.darkPages ? 'pal.darkOff' : 'pal.darkOn', { name }), svc('darkPages'), {
    kw: 'dark night theme page',
    sub: ctx.dark ? name : `${name} · ${kt('pal.darkLater')}`,
  });
  add('notify', kt(s.notifications ? 'pal.notifyOff' : 'pal.notifyOn', { name }), svc('notifications'), { kw: 'mute unmute' });
  if (s.enabled)
    add('awake', kt(s.keepAwake ? 'pal.stopAwake' : 'pal.keepAwake', { name }), svc('keepAwake'), {
      kw: 'awake sleep hibernate background always loaded',
    });
  add('rename', kt('pal.rename', { name }), svc('rename'), { kw: 'name title' });
  add('details', kt('pal.details', { name }), svc('details'), { key: key(ctx, 'mod+i'), kw: 'edit' });
  for (const row of membershipRows(ctx, s)) rows.push(row);
  add('browser', kt('pal.browser', { name }), svc('browser'));
  add('copyUrl', kt('pal.copyUrl', { name }), svc('copyUrl'));
  add('duplicate', kt('pal.duplicate', { name }), { do: 'duplicate', id: s.id }, {
    sub: kt('pal.duplicateSub'),
    kw: 'second account clone copy',
  });
  add('enable', kt(s.enabled ? 'pal.disable' : 'pal.enable', { name }), svc('enabled'), { kw: 'turn off on' });
  add('remove', kt('pal.remove', { name }), svc('remove'), { kw: 'delete' });
  return rows;
}

export function membershipRows(ctx: PaletteContext, s: Service): Row[] {
  const workspaces = ctx.state.workspaces;
  if (workspaces.length <= 1) return [];
  const names = workspaces.filter((w) => s.workspaceIds.includes(w.id)).map((w) => w.name);
  const sub = names.length ? kt('pal.nowIn', { names: formatList(names) }) : kt('pal.inNone');
  return workspaces.map((w) => {
    const member = s.workspaceIds.includes(w.id);
    return {
      id: `a:ws:${s.id}:${w.id}`,
      title: kt(member ? 'pal.removeFrom' : 'pal.addTo', { name: s.name, ws: w.name }),
      sub,
      group: 'actions' as const,
      scoped: true,
      svcId: s.id,
      ws: w.id,
      act: { do: 'membership', id: s.id, ws: w.id, add: !member } as Act,
    };
  });
}

function pauseChoices(ctx: PaletteContext): { kind: string; title: string }[] {
  const morning = new Date(ctx.now);
  morning.setHours(8, 0, 0, 0);
  return [
    { kind: 'hour', title: kt('pal.pauseFor1') },
    { kind: 'hours3', title: kt('pal.pauseFor3') },
    { kind: 'morning', title: kt('pal.pauseUntil', { time: formatTime(morning) }) },
    { kind: 'tomorrow', title: kt('pal.pauseTomorrow') },
  ];
}

// "2h", "3 hours", "17:30", "tomorrow": the query names a time.
export function namesTime(query: string): boolean {
  return /\d\s*(h|hr|hrs|hour|hours)\b/i.test(query) || /\b\d{1,2}:\d{2}\b/.test(query) || /\btomorrow\b/i.test(query);
}

export function pausedUntil(ctx: PaletteContext): number | null {
  const until = ctx.state.settings.dndUntil;
  return typeof until === 'number' && until > ctx.now ? until : null;
}

export function pauseRows(ctx: PaletteContext, query: string): Row[] {
  const until = pausedUntil(ctx);
  if (until !== null) {
    const end = new Date(until);
    const today = new Date(ctx.now);
    const sameDay = end.toDateString() === today.toDateString();
    const when = sameDay ? formatTime(end) : kt('pal.tomorrowAt', { time: formatTime(end) });
    return [{ id: 'a:resume', title: kt('pal.resume'), sub: kt('pal.pausedUntil', { when }), group: 'actions', act: { do: 'pause', kind: null } }];
  }
  const choices = pauseChoices(ctx);
  if (namesTime(query)) {
    return choices.map((c) => ({
      id: `a:pause:${c.kind}`,
      title: kt('pal.pauseDirect', { choice: c.title[0].toLowerCase() + c.title.slice(1) }),
      kw: 'snooze mute quiet',
      group: 'actions' as const,
      // The query named a time: the choices are what it asks for, whatever their titles score.
      sc: 1100,
      act: { do: 'pause', kind: c.kind } as Act,
    }));
  }
  return [
    {
      id: 'a:pause',
      title: kt('pal.pause'),
      kw: 'snooze mute quiet',
      group: 'actions',
      ask: 'time',
      open: choices.map((c) => ({ id: `a:pause:${c.kind}`, title: c.title, group: 'actions', act: { do: 'pause', kind: c.kind } })),
      act: { do: 'pause', kind: null },
    },
  ];
}

function appRows(ctx: PaletteContext): Row[] {
  const s = ctx.state.settings;
  const a = (id: string, title: string, what: AppAct, extra: Partial<Row> = {}): Row => ({
    id: `a:${id}`,
    title,
    group: 'actions',
    act: { do: 'app', what },
    ...extra,
  });
  const rows: Row[] = [
    a('dnd', kt(s.dnd === true ? 'pal.dndOff' : 'pal.dndOn'), 'dnd', { key: key(ctx, 'mod+shift+d') }),
    a('muteAll', kt(s.muteAll === true ? 'pal.unmuteAll' : 'pal.muteAll'), 'muteAll', {
      kw: 'silence volume sound audio',
      key: key(ctx, 'mod+shift+m'),
    }),
    a('add', kt('pal.add'), 'add', { kw: 'new create account service', key: key(ctx, 'mod+shift+o') }),
    a('newWs', kt('pal.newWs'), 'newWs', { kw: 'new create group' }),
    a('settings', kt('pal.settings'), 'settings', { kw: 'preferences options', key: key(ctx, 'mod+,') }),
    a('downloads', kt('pal.downloads'), 'downloads', { kw: 'files folder', key: key(ctx, 'mod+j') }),
    a('theme', kt(ctx.dark ? 'pal.light' : 'pal.dark'), 'theme', { sub: kt('pal.theme'), kw: 'dark light theme mode appearance colour color' }),
  ];
  if (!ctx.narrow)
    rows.push(a('sidebar', kt(ctx.compact ? 'pal.expand' : 'pal.collapse'), 'sidebar', { key: key(ctx, 'mod+shift+b') }));
  rows.push(
    a('fullscreen', kt(ctx.fullscreen ? 'pal.fullOff' : 'pal.fullOn'), 'fullscreen', { kw: 'fullscreen maximize window', key: key(ctx, 'f11') }),
    a('backup', kt('pal.backup'), 'backup', { sub: kt('pal.backupSub'), kw: 'export save' }),
    a('reloadAll', kt('pal.reloadAll'), 'reloadAll', { kw: 'refresh reload all every services' }),
    a('sleepOthers', kt('pal.sleepOthers'), 'sleepOthers', { kw: 'hibernate inactive services unload free memory' }),
    a('shortcuts', kt('pal.shortcuts'), 'shortcuts', { kw: 'shortcuts hotkeys keys help', key: 'F1' }),
    a('about', kt('pal.about'), 'about', { kw: 'version update info' }),
    a('restart', kt('pal.restart'), 'restart', { kw: 'relaunch start again' }),
    a('quit', kt('pal.quit'), 'quit', { kw: 'exit', key: keyLabel('mod+q') }),
  );
  if (typeof s.lock === 'string' && s.lock) rows.push(a('lock', kt('pal.lock'), 'lock', { kw: 'password away', key: key(ctx, 'mod+shift+\\') }));
  return rows;
}

function downloadRows(ctx: PaletteContext): Row[] {
  const done = ctx.downloads.filter((d) => d.state === 'done' && !d.pending);
  done.sort((a, b) => (b.finished ?? 0) - (a.finished ?? 0));
  return done.map((d) => {
    const owner = ctx.state.services.find((s) => s.id === d.service);
    const bits = [owner?.name ?? kt('pal.removedService')];
    if (typeof d.finished === 'number') bits.push(formatDay(d.finished, ctx.now));
    if (d.opens === false) bits.push(kt('pal.inFolder'));
    return {
      id: `d:${d.id}`,
      title: d.name,
      sub: bits.join(' · '),
      group: 'downloads' as const,
      revealOnly: d.opens === false,
      alt: { do: 'download', id: d.id, reveal: true } as Act,
      act: { do: 'download', id: d.id, reveal: d.opens === false } as Act,
    };
  });
}

// Every row of the general list (services, workspaces, code, recent notifications, actions).
export function generalRows(ctx: PaletteContext, query = ''): Row[] {
  const state = ctx.state;
  const hidden = sharing(ctx);
  const rows: Row[] = state.services.map((s) => serviceRow(ctx, s, hidden));
  if (state.workspaces.length > 0) {
    rows.push({ id: 'w:', title: kt('pal.allServices'), group: 'workspaces', act: { do: 'workspace', id: null } });
    for (const w of state.workspaces)
      rows.push({ id: `w:${w.id}`, title: kt('pal.switchTo', { name: w.name }), group: 'workspaces', ws: w.id, act: { do: 'workspace', id: w.id } });
  }
  const code = codeRow(ctx);
  if (code) rows.push(code);
  const notes = noteRows(ctx);
  rows.push(...notes);
  if (notes.length > 0)
    rows.push({ id: 'a:clearRecent', title: kt('pal.clearRecent'), group: 'actions', act: { do: 'clearRecent' } });
  const shown = ctx.cardId ? state.services.find((s) => s.id === ctx.cardId) : undefined;
  if (shown) {
    rows.push(...scopedRows(ctx, shown));
    const others = state.workspaces.filter((w) => !(shown.workspaceIds.length === 1 && shown.workspaceIds[0] === w.id));
    if (others.length > 0)
      rows.push({
        id: 'a:moveTo',
        title: kt('pal.moveTo'),
        kw: 'workspace move',
        group: 'actions',
        scoped: true,
        svcId: shown.id,
        ask: 'workspace',
        open: others.map((w) => ({ id: `a:moveTo:${w.id}`, title: w.name, group: 'actions', ws: w.id, act: { do: 'moveTo', id: shown.id, ws: w.id } })),
        act: { do: 'show', id: shown.id },
      });
  }
  const last = ctx.lastOther ? state.services.find((s) => s.id === ctx.lastOther) : undefined;
  if (last)
    rows.push({ id: 'a:last', title: kt('pal.backTo', { name: last.name }), kw: 'previous last recent switch', key: key(ctx, 'mod+`'), group: 'actions', svcId: last.id, act: { do: 'show', id: last.id } });
  if (ctx.update)
    rows.push({ id: 'a:update', title: kt('pal.restartUpdate'), sub: kt('pal.updateReady', { version: ctx.update.version }), kw: 'upgrade new version install', group: 'actions', act: { do: 'install' } });
  rows.push(...appRows(ctx));
  rows.push(...pauseRows(ctx, query));
  return rows;
}

export function codeRow(ctx: PaletteContext): Row | null {
  if (!ctx.code) return null;
  const hidden = sharing(ctx);
  return {
    id: 'c:code',
    title: hidden ? kt('pal.copyCodeBare') : kt('pal.copyCode', { code: ctx.code.code }),
    sub: kt('pal.codeFrom', { name: ctx.code.serviceName }),
    kw: 'otp one-time sign-in login verification 2fa clipboard',
    group: 'code',
    code: hidden ? '••••••' : ctx.code.code,
    svcId: ctx.code.serviceId,
    act: { do: 'copyCode' },
  };
}

// The code as it shows while its row is not selected: six or more characters keep their first and last two.
export function maskCode(code: string): string {
  const visible = [...code].filter((c) => c !== ' ').length;
  if (visible < 6) return code;
  let seen = 0;
  return [...code]
    .map((c) => {
      if (c === ' ') return c;
      seen++;
      return seen <= 2 || seen > visible - 2 ? c : '•';
    })
    .join('');
}

export { downloadRows, noteRows };

export function recipeRow(recipe: Recipe, sc: number): Row {
  return {
    id: `r:${recipe.id}`,
    title: kt('pal.addRecipe', { name: recipe.name }),
    sub: kt('pal.newService'),
    group: 'add',
    recipe: recipe.id,
    sc,
    act: { do: 'addRecipe', recipe: recipe.id },
  };
}

export function unusedRecipes(ctx: PaletteContext): Recipe[] {
  const used = new Set(ctx.state.services.map((s) => s.recipeId));
  return recipes.filter((r) => !used.has(r.id) && r.id !== 'custom');
}

export { recipeById };
