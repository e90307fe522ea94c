// The seams between the chrome, the core and the pages, each read from both sides' own tables: the core's as
// `ombrix-seams` prints them, the chrome's from its client (every method called against a recording host) and
// its sources, the pages' from the scripts exactly as a service view is given them. A name added to one side
// alone fails here. The last part sends every command of the client to the real core once.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startCore } from '../browser/core.mjs';

// Mismatches that another branch mends, each with the branch; the lead deletes an entry when that branch is
// merged. An entry that no longer occurs fails its seam too, so none outlives its mend.
const EXPECTED_MISMATCHES: { seam: string; mismatch: string; why: string }[] = [];

interface CoreArg {
  name: string;
  optional: boolean;
}
interface CoreSeams {
  commands: { name: string; args: CoreArg[] }[];
  coreOnly: string[];
  allowList: { command: string; webviews: string[]; remote: boolean }[];
  frameworkServed: string[];
  events: string[];
  pageFunctions: string[];
  bridgeKinds: { kind: string; handled: boolean }[];
  pageScripts: string[];
}

const uiDir = fileURLToPath(new URL('../..', import.meta.url));

function readCore(): CoreSeams {
  const tool = process.env.OMBRIX_SEAMS;
  if (!tool) throw new Error('OMBRIX_SEAMS must name the ombrix-seams program (ctest sets it)');
  return JSON.parse(execFileSync(tool, { encoding: 'utf8', maxBuffer: 64 << 20 }));
}

// Fails on every mismatch of the seam that is not expected, and on every expected one that no longer occurs.
function settle(seam: string, found: string[]): void {
  const expected = EXPECTED_MISMATCHES.filter((e) => e.seam === seam);
  for (const e of expected) if (found.includes(e.mismatch)) console.warn(`expected mismatch (${e.why}): ${e.mismatch}`);
  const unexpected = found.filter((m) => !expected.some((e) => e.mismatch === m));
  const mended = expected.filter((e) => !found.includes(e.mismatch)).map((e) => `mended, remove it from EXPECTED_MISMATCHES: ${e.mismatch}`);
  expect([...unexpected, ...mended]).toEqual([]);
}

type Sent = { name: string; args?: Record<string, unknown> };

// What the chrome's client sends: every command method called with no values (each sends all its argument
// names), every event method subscribed.
async function readClient() {
  const sent: Sent[] = [];
  const listened: string[] = [];
  vi.stubGlobal('window', {
    __OMBRIX_HOST__: {
      invoke: async (name: string, args?: Record<string, unknown>) => {
        sent.push({ name, args });
        return null;
      },
      listen: async (event: string) => {
        listened.push(event);
        return () => undefined;
      },
    },
  });
  const { api, COMMAND_METHODS } = await import('../../shell/api');
  const methods = api as unknown as Record<string, (...values: unknown[]) => Promise<unknown>>;
  const commands = new Map<string, { method: string; args: string[] }>();
  for (const method of COMMAND_METHODS) {
    const before = sent.length;
    await methods[method]();
    const call = sent[before];
    commands.set(call.name, { method, args: Object.keys(call.args ?? {}) });
  }
  for (const method of Object.keys(api).filter((m) => /^on[A-Z]/.test(m))) await methods[method](() => undefined);
  vi.unstubAllGlobals();
  return { commands, listened };
}

// The chrome's sources outside the client: calls that name their command themselves.
function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourceFiles(full));
    else if (/\.(ts|svelte)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name)) out.push(full);
  }
  return out;
}

const OWN_CHANNEL = new Set(['shell/api.ts', 'shell/host.ts', 'shell/mock.ts']);
const FRAMEWORK_NAME = /^[a-z]+\|[a-z_]+$/;

// The top-level keys of an object literal, `{ items, x: x * zoom }` → items, x.
function literalKeys(text: string): string[] {
  const keys: string[] = [];
  let depth = 0;
  let start = 1;
  for (let i = 1; i < text.length; i++) {
    const c = text[i];
    if ('{[('.includes(c)) depth++;
    else if ('}])'.includes(c)) {
      if (depth === 0) {
        const part = text.slice(start, i).trim();
        if (part) keys.push(part.split(':')[0].trim());
        break;
      }
      depth--;
    } else if (c === ',' && depth === 0) {
      keys.push(text.slice(start, i).split(':')[0].trim());
      start = i + 1;
    }
  }
  return keys.filter((k) => k !== '');
}

interface DirectCall {
  file: string;
  name: string;
  args: string[] | null; // null: not an object literal
}

function readDirectCalls(): { calls: DirectCall[]; unreadable: string[] } {
  const calls: DirectCall[] = [];
  const unreadable: string[] = [];
  for (const file of [...sourceFiles(path.join(uiDir, 'shell')), ...sourceFiles(path.join(uiDir, 'views'))]) {
    const rel = path.relative(uiDir, file).split(path.sep).join('/');
    if (OWN_CHANNEL.has(rel)) continue;
    const text = readFileSync(file, 'utf8');
    const frameworkNames = [...text.matchAll(/'([a-z]+\|[a-z_]+)'/g)].map((m) => m[1]);
    for (const m of text.matchAll(/(?:invokeCommand(?:<[^>(]*>)?|\.invoke)\(\s*([^,)]+)\s*(,\s*\{)?/g)) {
      const first = m[1].trim();
      const after = m.index! + m[0].length - 1;
      const args = m[2] ? literalKeys(text.slice(after)) : [];
      const literal = /^'([^']+)'$/.exec(first);
      if (literal) calls.push({ file: rel, name: literal[1], args });
      else if (frameworkNames.length > 0) for (const name of frameworkNames) calls.push({ file: rel, name, args: null });
      else unreadable.push(`${rel}: a call whose command name cannot be read (${first})`);
    }
  }
  return { calls, unreadable };
}

const core = readCore();
const tableNames = new Set(core.commands.map((c) => c.name));
const served = new Set(core.frameworkServed);
const pageScripts = core.pageScripts.join('\n');

function chromeMay(command: string): boolean {
  return core.allowList.some((p) => p.command === command && !p.remote && p.webviews.includes('chrome'));
}

describe('commands', () => {
  it('the client sends only commands of the table, with the argument names of the table in order', async () => {
    const { commands } = await readClient();
    const found: string[] = [];
    for (const [name, { method, args }] of commands) {
      const entry = core.commands.find((c) => c.name === name);
      if (!entry) found.push(`${method} sends ${name}, which the core's command table lacks`);
      else if (args.join(',') !== entry.args.map((a) => a.name).join(','))
        found.push(`${method} sends ${name} with (${args.join(', ')}), the table reads (${entry.args.map((a) => a.name).join(', ')})`);
      if (!chromeMay(name)) found.push(`${name} is not on the chrome's allow-list`);
    }
    settle('commands', found);
  });

  it('calls made outside the client name a command the core serves, with arguments it reads', () => {
    const { calls, unreadable } = readDirectCalls();
    // The About version, the pop-up menus, the title bar's two actions, and Do not disturb's plain pause.
    for (const name of ['app|version', 'menu|popup', 'window|start_dragging', 'window|toggle_maximize', 'pause_notifications'])
      expect(calls.map((c) => c.name)).toContain(name);
    const found = [...unreadable];
    for (const call of calls) {
      if (FRAMEWORK_NAME.test(call.name)) {
        if (!chromeMay(call.name)) found.push(`${call.file} calls ${call.name}, which is not on the chrome's allow-list`);
        if (!served.has(call.name)) found.push(`${call.file} calls ${call.name}, which the core does not serve`);
        continue;
      }
      const entry = core.commands.find((c) => c.name === call.name);
      if (!entry) {
        found.push(`${call.file} calls ${call.name}, which the core's command table lacks`);
        continue;
      }
      if (!chromeMay(call.name)) found.push(`${call.file} calls ${call.name}, which is not on the chrome's allow-list`);
      const known = entry.args.map((a) => a.name);
      for (const key of call.args ?? []) if (!known.includes(key)) found.push(`${call.file} sends ${call.name} the unknown argument ${key}`);
      if (call.args)
        for (const a of entry.args)
          if (!a.optional && !call.args.includes(a.name)) found.push(`${call.file} sends ${call.name} without its argument ${a.name}`);
    }
    settle('direct calls', found);
  });

  it('every command of the table is sent by the chrome or a page, or is listed as the core\'s own', async () => {
    const { commands } = await readClient();
    const direct = new Set(readDirectCalls().calls.map((c) => c.name));
    const byPages = new Set([...pageScripts.matchAll(/invoke(?:\(|,\s*undefined,\s*\[)\s*'([a-z_]+)'/g)].map((m) => m[1]));
    expect(byPages.size).toBeGreaterThan(0);
    const found: string[] = [];
    for (const name of byPages) {
      if (!tableNames.has(name)) found.push(`pages send ${name}, which the core's command table lacks`);
      if (!core.allowList.some((p) => p.command === name && p.remote && p.webviews.some((w) => w.startsWith('svc-'))))
        found.push(`pages send ${name}, which the allow-list refuses service pages`);
    }
    for (const name of tableNames) {
      const sent = commands.has(name) || direct.has(name) || byPages.has(name);
      if (sent && core.coreOnly.includes(name)) found.push(`${name} is listed as the core's own but is sent`);
      if (!sent && !core.coreOnly.includes(name)) found.push(`${name} is sent by neither the chrome nor a page`);
    }
    for (const name of core.coreOnly) if (!tableNames.has(name)) found.push(`the core's own ${name} is not in the table`);
    settle('table', found);
  });
});

describe('events', () => {
  it('the chrome listens to every event the core sends, and to no other', async () => {
    const { listened } = await readClient();
    const { EVENT_NAMES } = await import('../../shell/api');
    expect(listened.sort()).toEqual([...EVENT_NAMES].sort());
    const found: string[] = [];
    for (const event of core.events) if (!listened.includes(event)) found.push(`the core sends ${event}, which the chrome does not listen to`);
    for (const event of listened) if (!core.events.includes(event)) found.push(`the chrome listens to ${event}, which the core never sends`);
    settle('events', found);
  });
});

describe('page calls', () => {
  const registered = [...pageScripts.matchAll(/callIn\(\s*'(__ombrix\w+)'/g)].map((m) => m[1]);
  const kinds = new Set([...pageScripts.matchAll(/kind:\s*'(\w+)'/g)].map((m) => m[1]));

  it('every page function the core calls is registered by the page script, and every registered one is called', () => {
    expect(registered.length).toBeGreaterThan(0);
    const found: string[] = [];
    for (const name of core.pageFunctions) if (!registered.includes(name)) found.push(`page function ${name} has no receiver in the page script`);
    for (const name of registered) if (!core.pageFunctions.includes(name)) found.push(`the page script registers ${name}, which the core never calls`);
    settle('page calls', found);
  });

  it('every message kind the pages send is read and handled by the core', () => {
    expect(kinds.size).toBeGreaterThan(0);
    const found: string[] = [];
    for (const kind of kinds) {
      const entry = core.bridgeKinds.find((k) => k.kind === kind);
      if (!entry) found.push(`pages send the kind ${kind}, which the core does not read`);
      else if (!entry.handled) found.push(`pages send the kind ${kind}, which the core reads but does not handle`);
    }
    settle('page messages', found);
  });
});

// ---- the real core: every command once, and the preview mock's answers beside the core's

type Context = {
  service: Record<string, unknown>;
  spare: Record<string, unknown>;
  workspace: Record<string, unknown>;
  settings: Record<string, unknown>;
};

const PASSWORD = 'seam-pass';

// The values each method is called with, as its call sites pass them (the client adds the defaults). A method
// with arguments and no entry here fails the smoke run.
const SAMPLES: Record<string, (c: Context) => unknown[]> = {
  addService: () => [{ recipeId: 'custom', name: 'Seam mail', url: 'https://seam.example.com/', workspaceIds: [] }],
  updateService: (c) => [{ ...c.service, muted: true }],
  removeService: (c) => [c.spare.id],
  holdRemoval: (c) => [c.spare.id, true],
  reorderServices: (c) => [[c.spare.id, c.service.id]],
  setSidebar: (c) => [c.workspace.id, [c.service.id]],
  activateService: (c) => [c.service.id],
  hibernateService: (c) => [c.service.id],
  reloadService: (c) => [c.service.id],
  openInBrowser: (c) => [c.service.id],
  navigateService: (c) => [c.service.id, 'home', null],
  pickUnread: (c) => [c.service.id],
  printService: (c) => [c.service.id],
  inspectService: (c) => [c.service.id],
  zoomService: (c) => [c.service.id, 1],
  findInPage: (c) => [c.service.id, 'needle', false, true],
  clearServiceData: (c) => [c.spare.id],
  clearServiceCache: (c) => [c.service.id],
  addWorkspace: () => ['Seam work', '#2fa36b'],
  updateWorkspace: (c) => [{ ...c.workspace, name: 'Seam work 2' }],
  reorderWorkspaces: (c) => [[c.workspace.id]],
  removeWorkspace: (c) => [c.workspace.id],
  setActiveWorkspace: (c) => [c.workspace.id],
  updateSettings: (c) => [{ ...c.settings, muteAll: false }],
  openDownload: () => [0, false],
  removeDownload: () => [0],
  cancelDownload: () => [0],
  retryDownload: () => [0],
  setDownloadDir: () => [true],
  pauseNotifications: () => [null],
  setNotifyIcon: (c) => [c.service.id, null],
  currentCode: () => [false],
  recentNotificationClick: () => [1],
  importBackup: () => ['{}', 'preview'],
  importFerdiumText: () => ['{}', 'preview'],
  setLock: () => [PASSWORD],
  setLockSessionOff: () => [PASSWORD],
  setLockHello: () => [PASSWORD],
  setLockAfter: () => [5, PASSWORD],
  unlock: () => [PASSWORD],
  fullscreen: () => [true],
  setAppMenu: () => [false],
  setGoMenu: (c) => [[[c.service.id, 'Seam mail']]],
  setUiLang: () => ['en-GB', 'Until 8:00'],
  openLink: () => ['https://ombrix.app/'],
  openOsPrivacy: () => ['camera'],
  setLayout: () => [{ left: 232, right: 0, top: 0, bottom: 0, radius: 8 }],
  setBackdrop: () => [[255, 255, 255]],
  setOverlay: () => [false],
  backdropPainted: () => [1],
  answerMedia: () => [1, 0, 'deny'],
  addExtension: () => [false],
  removeExtension: (c) => [extensionId(c)],
  setExtensionsOn: () => [false],
  setServiceExtensions: (c) => [c.service.id, []],
  extensionPopups: (c) => [c.service.id],
  openExtensionPopup: (c) => [c.service.id, extensionId(c)],
};

// The extension add_extension installed from EXTENSION_FOLDER, while it is there.
function extensionId(c: Context): string {
  const installed = c.settings.extensions as { id: string }[] | undefined;
  return installed?.[0]?.id ?? 'abcdefghijklmnopabcdefghijklmnop';
}

const EXTENSION_FOLDER = 'seam-extension';

// Where a command's file dialog is answered with a file rather than Cancel, so that its answer is the whole one.
const DIALOG_FILES: Record<string, (root: string) => string> = {
  exportBackup: (root) => path.join(root, 'seam-backup.json'),
  addExtension: (root) => path.join(root, EXTENSION_FOLDER),
};

// Sent after the others, in this order: they take away what the others use, or end the program.
const LAST = ['lockApp', 'unlock', 'clearServiceData', 'holdRemoval', 'removeService', 'removeWorkspace', 'closeWindow', 'restartApp'];
// The restarted program ends the run.
const AFTER_RESTART = ['quitApp'];

// The framework commands the chrome calls, with arguments as their call sites send them.
const FRAMEWORK_SAMPLES: Record<string, Record<string, unknown>> = {
  'app|version': {},
  'menu|popup': { items: [{ id: 'sleep', text: 'Sleep' }], x: 10, y: 20 },
  'window|start_dragging': {},
  'window|toggle_maximize': {},
};

// Marks a failure of the run itself rather than an answer of the core.
const HARNESS = 'smoke run: ';

interface Answered {
  name: string;
  args?: Record<string, unknown>;
  ok?: unknown;
  error?: string;
}

type Core = {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  send(line: unknown): void;
  stop(): Promise<void>;
  exited: Promise<number>;
  lines: Record<string, unknown>[];
  root: string;
  statePath: string;
};

// The file dialogs of each run answered so far: the driver lists every dialog shown, open or not.
const dialogsAnswered = new Map<Core, number>();

// What the driver says of the dialogs, message boxes and pop-up menu it shows, read after `from`.
async function asks(core: Core) {
  const from = core.lines.length;
  core.send({ inspect: 'dialogs' });
  core.send({ inspect: 'messages' });
  core.send({ inspect: 'popup_menu' });
  const hang = Date.now() + 60_000;
  const after = () => core.lines.slice(from);
  while (!after().some((l) => 'popup_menu' in l) && Date.now() < hang) await new Promise((resolve) => setTimeout(resolve, 5));
  const find = <T,>(key: string) => after().find((l) => key in l)?.[key] as T | undefined;
  return {
    dialogs: find<unknown[]>('dialogs')?.length ?? 0,
    messageOpen: (find<{ open: boolean }[]>('messages') ?? []).some((m) => m.open),
    menuOpen: find<{ open: boolean } | null>('popup_menu')?.open === true,
  };
}

// Waits for a call while moving the simulated clock on; a file dialog the call opens is answered with
// `dialogAnswer` (null: Cancel), a message box with Cancel, a pop-up menu closed. The two minutes only end a
// hang.
async function answered(
  core: Core,
  name: string,
  args: Record<string, unknown> | undefined,
  call: () => Promise<unknown>,
  dialogAnswer: string | null = null,
): Promise<Answered> {
  let done: Answered | null = null;
  call().then(
    (ok) => (done = { name, args, ok }),
    (failure: unknown) => (done = { name, args, error: failure instanceof Error ? failure.message : String(failure) }),
  );
  const hang = Date.now() + 120_000;
  while (!done && Date.now() < hang) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    if (done) break;
    const open = await asks(core);
    if (open.dialogs > (dialogsAnswered.get(core) ?? 0)) {
      dialogsAnswered.set(core, (dialogsAnswered.get(core) ?? 0) + 1);
      core.send({ event: { dialog_answer: dialogAnswer } });
    }
    if (open.messageOpen) core.send({ event: { message_answer: false } });
    if (open.menuOpen) core.send({ event: { popup_menu: 'dismiss' } });
    core.send({ advance_ms: 100 });
  }
  return done ?? { name, args, error: `${HARNESS}no answer within two minutes` };
}

function servedHost(core: Core) {
  return {
    invoke: (name: string, args?: Record<string, unknown>) => core.invoke(name, args ?? {}),
    listen: async () => () => undefined,
  };
}

async function stateOf(core: Core): Promise<{ services: Record<string, unknown>[]; workspaces: Record<string, unknown>[]; settings: Record<string, unknown> }> {
  return (await core.invoke('get_state')) as never;
}

// Every command method once through the client to the core serving the chrome, then every framework command
// the chrome calls; the restarted program then takes the commands that end it.
async function smokeRun(): Promise<Answered[]> {
  const out: Answered[] = [];
  // Windows Hello is set up, so that the lock's Hello switch answers in full.
  let core: Core = await startCore({ keep: true, args: ['--hello=available'] });
  const root = core.root;
  try {
    core.send({ event: { page: { url: 'https://seam.example.com/', load_ms: 100, title: 'Seam' } } });
    const { api, COMMAND_METHODS, commandName } = await import('../../shell/api');
    const methods = api as unknown as Record<string, (...values: unknown[]) => Promise<unknown>>;
    const first = (await core.invoke('add_service', { service: { recipeId: 'custom', name: 'Seam chat', url: 'https://seam.example.com/chat', workspaceIds: [] } })) as Record<string, unknown>;
    const spare = (await core.invoke('add_service', { service: { recipeId: 'custom', name: 'Seam spare', url: 'https://seam.example.com/spare', workspaceIds: [] } })) as Record<string, unknown>;
    const made = (await core.invoke('add_workspace', { name: 'Seam home', color: '#7c5cff' })) as Record<string, unknown> | null;
    mkdirSync(path.join(root, EXTENSION_FOLDER));
    writeFileSync(path.join(root, EXTENSION_FOLDER, 'manifest.json'), JSON.stringify({ manifest_version: 3, name: 'Seam reader', version: '1.0' }));
    // Each call takes its values from the state as it is then, as the chrome's do.
    let state = await stateOf(core);
    const context = (): Context => ({
      service: state.services.find((s) => s.id === first.id)!,
      spare: state.services.find((s) => s.id === spare.id)!,
      workspace: state.workspaces.find((w) => w.id === made?.id) ?? state.workspaces[0],
      settings: state.settings,
    });
    expect(context().workspace, 'add_workspace made a workspace').toBeTruthy();

    const order = [...COMMAND_METHODS.filter((m) => !LAST.includes(m) && !AFTER_RESTART.includes(m)), ...LAST];
    const run = async (method: string) => {
      const sample = SAMPLES[method];
      if (sample && method !== 'quitApp') state = await stateOf(core);
      const values = sample ? sample(context()) : [];
      const name = commandName(method);
      const sent: { args?: Record<string, unknown> } = {};
      const host = servedHost(core);
      vi.stubGlobal('window', {
        __OMBRIX_HOST__: { ...host, invoke: (n: string, args?: Record<string, unknown>) => ((sent.args = args), host.invoke(n, args)) },
      });
      const answer = await answered(core, name, undefined, () => methods[method](...values), DIALOG_FILES[method]?.(root) ?? null);
      answer.args = sent.args;
      if (sent.args && Object.values(sent.args).some((v) => v === undefined) && !sample) answer.error = `${HARNESS}no sample arguments for ${method}`;
      out.push(answer);
    };
    for (const method of order.filter((m) => m !== 'restartApp')) await run(method);
    for (const [name, args] of Object.entries(FRAMEWORK_SAMPLES))
      out.push(await answered(core, name, args, () => core.invoke(name, args)));
    await run('restartApp');
    const exit = await core.exited;
    expect(exit).toBe(0);
    const last = core.lines.at(-1) as { programs?: string[][] };
    expect(last.programs).toContainEqual(['ombrix', '--restarted']);
    // The lock set on the way is stored as its verifier, which no answer may carry: the chrome gets a marker.
    const verifier = JSON.parse(readFileSync(core.statePath, 'utf8')).settings?.lock;
    expect(typeof verifier === 'string' && verifier !== 'set', 'the run set a lock').toBe(true);
    for (const a of out) expect(JSON.stringify(a.ok ?? null), `${a.name} hands the chrome the lock's verifier`).not.toContain(verifier);
    await core.stop();

    core = await startCore({ root, args: ['--hello=available', '--', '--restarted'] });
    vi.stubGlobal('window', { __OMBRIX_HOST__: servedHost(core) });
    for (const method of AFTER_RESTART) await run(method);
    expect(await core.exited).toBe(0);
  } finally {
    vi.unstubAllGlobals();
    await core.stop().catch(() => undefined);
    rmSync(root, { recursive: true, force: true });
  }
  return out;
}

let smoke: Promise<Answered[]> | null = null;
const smokeAnswers = () => (smoke ??= smokeRun());

describe('the real core', () => {
  it('answers every command the chrome sends, none with "not found" or an argument error', async () => {
    const answers = await smokeAnswers();
    if (process.env.OMBRIX_SEAMS_ANSWERS) writeFileSync(process.env.OMBRIX_SEAMS_ANSWERS, JSON.stringify(answers, null, 1));
    const { COMMAND_METHODS, commandName } = await import('../../shell/api');
    const sentNames = new Set(answers.map((a) => a.name));
    for (const method of COMMAND_METHODS) expect(sentNames, `${method} was sent`).toContain(commandName(method));
    for (const name of Object.keys(FRAMEWORK_SAMPLES)) expect(sentNames).toContain(name);
    const found = answers
      .filter((a) => a.error !== undefined && (/^Command \S+ not found$/.test(a.error) || /^invalid args /.test(a.error) || a.error.startsWith(HARNESS)))
      .map((a) => `${a.name}: ${a.error}`);
    settle('smoke', found);
    expect(answers.find((a) => a.name === 'app|version')?.ok).toBe('0.1.0');
  });
});

// ---- the preview mock

type Shape = string[];

// Where the mock's value differs in form from the core's: a member one has and the other lacks, or another
// JSON type. Null on either side stands for any value; lists compare their first items.
function shapeMismatches(mock: unknown, real: unknown, at: string, subset = false): Shape {
  if (mock === null || real === null || mock === undefined || real === undefined) return [];
  const type = (v: unknown) => (Array.isArray(v) ? 'list' : typeof v);
  if (type(mock) !== type(real)) return [`${at}: the mock gives a ${type(mock)}, the core a ${type(real)}`];
  if (Array.isArray(mock) && Array.isArray(real))
    return mock.length > 0 && real.length > 0 ? shapeMismatches(mock[0], real[0], `${at}[0]`, subset) : [];
  if (typeof mock !== 'object') return [];
  const m = mock as Record<string, unknown>;
  const r = real as Record<string, unknown>;
  const out: Shape = [];
  for (const key of Object.keys(m))
    if (!(key in r)) out.push(`${at}.${key}: the core has no such member`);
    else out.push(...shapeMismatches(m[key], r[key], `${at}.${key}`, subset));
  if (!subset) for (const key of Object.keys(r)) if (!(key in m)) out.push(`${at}.${key}: the mock lacks it`);
  return out;
}

describe('the preview mock', () => {
  let mockModule: typeof import('../../shell/mock');
  beforeAll(async () => {
    mockModule = await import('../../shell/mock');
  });
  afterAll(() => vi.unstubAllGlobals());

  it('answers only commands the core serves, and refuses other names as the core does', async () => {
    const mock = mockModule.createMock();
    const found: string[] = [];
    for (const name of mock.answered) if (!tableNames.has(name) && !served.has(name)) found.push(`the mock answers ${name}, which the core does not serve`);
    settle('mock names', found);
    await expect(mock.invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
    await expect(mock.invoke('event|listen')).rejects.toBe('Command event|listen not found');
  });

  it('answers in the shapes the core answers in', async () => {
    const answers = await smokeAnswers();
    const mock = mockModule.createMock();
    const found: string[] = [];
    // The preview's own sample holds only members the core's state has.
    const real = answers.find((a) => a.name === 'get_state')?.ok as Record<string, unknown>;
    expect(real).toBeTruthy();
    found.push(...shapeMismatches(mock.state, real, 'sample state', true));
    // Beside the core's state, each answer has the core's form.
    mock.state = structuredClone(real) as never;
    for (const name of mock.answered) {
      const core = answers.find((a) => a.name === name);
      if (!core) {
        found.push(`${name}: the smoke run never sent it`);
        continue;
      }
      // A refusal of the core's has no form to hold the mock to; the run names them.
      if (core.error !== undefined) {
        console.warn(`the mock's answer to ${name} is not compared: the core refused (${core.error})`);
        continue;
      }
      let given: unknown;
      try {
        given = await mock.invoke(name, core.args);
      } catch (failure) {
        found.push(`${name}: the mock refuses (${String(failure)}) where the core answers`);
        continue;
      }
      found.push(...shapeMismatches(given, core.ok, name));
    }
    settle('mock shapes', found);
  });
});
