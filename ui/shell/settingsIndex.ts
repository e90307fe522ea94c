// The searchable settings: one entry per row of the Settings panel (its `data-setting` key), their titles and
// the ranking both the panel's finder and the command palette use.
import { api } from './api';
import { messages, type Catalogue } from './messages';
import { matchScore, normalise } from './palette/score';
import { app } from './stores.svelte';
import { dndMode } from './dndMode';

export type SettingsSection =
  | 'general'
  | 'appearance'
  | 'notifications'
  | 'privacy'
  | 'memory'
  | 'workspaces'
  | 'shortcuts'
  | 'about';

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  'general',
  'appearance',
  'notifications',
  'privacy',
  'memory',
  'workspaces',
  'shortcuts',
  'about',
];

export interface SettingsEntry {
  key: string;
  section: SettingsSection;
  // More words a person may search by: synonyms, the names other programs use.
  words: string;
  // The platforms the row exists on; absent for all.
  os?: readonly string[];
}

function entry(key: string, section: SettingsSection, words: string, os?: readonly string[]): SettingsEntry {
  return os ? { key, section, words, os } : { key, section, words };
}

export const settingsIndex: readonly SettingsEntry[] = [
  entry('launch-at-login', 'general', 'startup autostart boot sign in login'),
  entry('start-minimized', 'general', 'background hidden startup tray'),
  entry('close-to-tray', 'general', 'tray minimize close window keep running'),
  entry('downloads-folder', 'general', 'download save location folder ask where'),
  entry('open-links', 'general', 'links browser external open'),
  entry('spell-languages', 'general', 'spelling spellcheck dictionary language'),
  entry('import-ferdium', 'general', 'ferdium ferdi import migrate'),
  entry('theme', 'appearance', 'dark light mode colour color scheme'),
  entry('ui-zoom', 'appearance', 'zoom scale size bigger smaller interface'),
  entry('accent', 'appearance', 'colour color accent highlight'),
  entry('sidebar', 'appearance', 'sidebar compact expanded icons only'),
  entry('icon-size', 'appearance', 'icon size small large'),
  entry('show-disabled', 'appearance', 'disabled hidden services sidebar'),
  entry('toolbar', 'appearance', 'toolbar navigation back forward reload'),
  entry('dark-pages', 'appearance', 'dark mode invert pages night'),
  entry('dark-pages-new', 'appearance', 'dark mode new services default'),
  entry('notifications', 'notifications', 'alerts toasts desktop notifications'),
  entry('dnd', 'notifications', 'do not disturb quiet silence pause focus'),
  entry('quiet-hours', 'notifications', 'schedule quiet hours night times days'),
  entry('badge', 'notifications', 'unread count badge taskbar tray icon'),
  entry('flash-taskbar', 'notifications', 'flash attention urgent blink'),
  entry('mute-all', 'notifications', 'mute sound audio silence'),
  entry('sound', 'notifications', 'sound chime notification sound'),
  entry('per-service', 'notifications', 'per service notifications badge audio hide text awake'),
  entry('privacy-note', 'privacy', 'privacy telemetry tracking sandbox'),
  entry('auto-update', 'privacy', 'updates automatic check'),
  entry('extensions', 'privacy', 'extensions addons bitwarden password manager'),
  entry('previews', 'privacy', 'message previews notification text'),
  entry('site-permissions', 'privacy', 'permissions camera microphone location'),
  entry('app-lock', 'privacy', 'lock password protect'),
  entry('lock-after', 'privacy', 'lock idle away timeout minutes'),
  entry('lock-session', 'privacy', 'lock computer session screen lock'),
  entry('lock-hello', 'privacy', 'windows hello face fingerprint pin', ['windows']),
  entry('lock-now', 'privacy', 'lock now'),
  entry('backup', 'privacy', 'backup export save file'),
  entry('restore', 'privacy', 'restore import backup file'),
  entry('auto-backup', 'privacy', 'automatic backups daily'),
  entry('hibernate-after', 'memory', 'sleep hibernate unload idle minutes'),
  entry('max-background', 'memory', 'background limit loaded services'),
  entry('check-asleep', 'memory', 'check sleeping wake poll'),
  entry('hardware-acceleration', 'memory', 'gpu graphics hardware acceleration'),
  entry('keep-awake', 'memory', 'keep awake services loaded sleep wake'),
  entry('workspaces', 'workspaces', 'workspaces groups colour icon rename'),
  entry('workspace-leave', 'workspaces', 'sleep leave switch workspace'),
  entry('new-workspace', 'workspaces', 'new workspace add create'),
  entry('shortcuts', 'shortcuts', 'keyboard shortcuts keys hotkeys bindings'),
  entry('check-updates', 'about', 'update version check'),
  entry('diagnostics', 'about', 'diagnostics bug report copy'),
];

// The titles: one per key, the section titles, and the wording a platform has of its own ("{key}.{platform}").
export const settingsTitles: Catalogue = {
  'sec.general': 'General',
  'sec.appearance': 'Appearance',
  'sec.notifications': 'Notifications',
  'sec.privacy': 'Privacy and security',
  'sec.memory': 'Memory',
  'sec.workspaces': 'Workspaces',
  'sec.shortcuts': 'Shortcuts',
  'sec.about': 'About',
  'launch-at-login': 'Launch at login',
  'start-minimized': 'Start minimized',
  'close-to-tray': 'Close to tray',
  'downloads-folder': 'Downloads folder',
  'open-links': 'Open links in services',
  'spell-languages': 'Spelling languages',
  'import-ferdium': 'Import from Ferdium',
  theme: 'Theme',
  'ui-zoom': 'Interface size',
  accent: 'Accent colour',
  sidebar: 'Sidebar style',
  'icon-size': 'Icon size',
  'show-disabled': 'Show disabled services',
  toolbar: 'Floating toolbar',
  'dark-pages': 'Dark pages',
  'dark-pages-new': 'Dark pages for new services',
  notifications: 'Allow notifications',
  dnd: 'Do not disturb',
  'quiet-hours': 'Quiet hours',
  badge: 'Show unread count on the tray icon',
  'badge.windows': 'Show unread count on the taskbar icon',
  'flash-taskbar': 'Mark the window as urgent',
  'flash-taskbar.windows': 'Flash the taskbar',
  'mute-all': 'Mute all sound',
  sound: 'Notification sound',
  'per-service': 'Notifications per service',
  'privacy-note': 'Privacy',
  'auto-update': 'Check for updates automatically',
  extensions: 'Allow browser extensions',
  previews: 'Show message previews',
  'site-permissions': 'Site permissions per service',
  'app-lock': 'App lock',
  'lock-after': 'Lock when away or idle',
  'lock-session': 'Lock when the computer locks',
  'lock-hello': 'Unlock with Windows Hello',
  'lock-now': 'Lock now',
  backup: 'Back up',
  restore: 'Restore a backup',
  'auto-backup': 'Automatic backups',
  'hibernate-after': 'Sleep after',
  'max-background': 'Services loaded in the background',
  'check-asleep': 'Check sleeping services',
  'hardware-acceleration': 'Use hardware acceleration',
  'keep-awake': 'Keep awake',
  workspaces: 'Workspaces',
  'workspace-leave': 'When you leave a workspace',
  'new-workspace': 'New workspace',
  shortcuts: 'Keyboard shortcuts',
  'check-updates': 'Check for updates',
  diagnostics: 'Copy diagnostics',
};

const titleText = messages(settingsTitles);

export function sectionTitle(section: string): string {
  return titleText(`sec.${section}`);
}

// The title a key has on a platform: its own variant where there is one.
export function settingTitle(key: string, platform = currentPlatform()): string {
  const variant = `${key}.${platform}`;
  return Object.hasOwn(settingsTitles, variant) ? titleText(variant) : titleText(key);
}

// What the state alone cannot tell: whether Windows Hello is there, once the core has said so.
export const settingsShown: Record<string, boolean> = {};

// Asks the core whether Windows Hello is there and keeps the answer for the search; a failed ask counts as no.
export function readHello(): Promise<boolean> {
  return api.helloAvailable().then(
    (available: unknown) => (settingsShown['lock-hello'] = available === true),
    () => (settingsShown['lock-hello'] = false),
  );
}

const LOCK_ROWS = new Set(['lock-after', 'lock-session', 'lock-now']);

// Whether a row is drawn now, judged from the state itself so that a search before Settings was ever opened
// offers the same rows: quiet hours only on a schedule, the lock's rows only once a password is set, Windows
// Hello only once it is known to be there.
function rowApplies(key: string): boolean {
  const settings = app.s?.settings;
  if (key === 'quiet-hours') return settings !== undefined && dndMode(settings) === 'schedule';
  if (LOCK_ROWS.has(key)) return typeof settings?.lock === 'string' && settings.lock !== '';
  if (key === 'lock-hello') return settingsShown[key] === true;
  return settingsShown[key] !== false;
}

export function currentPlatform(): string {
  return app.s?.platform ?? 'windows';
}

export interface SettingsHit {
  id: string;
  title: string;
  section: SettingsSection;
  sectionTitle: string;
  score: number;
}

export const SETTINGS_HIT_LIMIT = 6;

function scoreOf(query: string, title: string, words: string): number {
  const q = normalise(query);
  if (q.length < 3) return matchScore(q, normalise(title));
  // Initials count only strictly here, and the words only where a word begins.
  return Math.max(matchScore(q, normalise(title), false, true), matchScore(q, normalise(words), true) - 20);
}

// The settings matching a query, best first (ties: the shorter title first).
export function findSettings(query: string, platform = currentPlatform(), limit = SETTINGS_HIT_LIMIT): SettingsHit[] {
  const q = query.trim();
  if (!q) return [];
  const hits: SettingsHit[] = [];
  for (const item of settingsIndex) {
    if (item.os && !item.os.includes(platform)) continue;
    if (!rowApplies(item.key)) continue;
    const plain = titleText(item.key);
    const title = settingTitle(item.key, platform);
    const section = sectionTitle(item.section);
    const words = `${section} ${item.words}`;
    const score = Math.max(scoreOf(q, title, words), title === plain ? -1 : scoreOf(q, plain, words));
    if (score < 0) continue;
    hits.push({ id: item.key, title, section: item.section, sectionTitle: section, score });
  }
  hits.sort((a, b) => b.score - a.score || a.title.length - b.title.length);
  return hits.slice(0, limit);
}
