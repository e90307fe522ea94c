// What an import preview and an import's result read as: the confirmation's lines and the outcome toasts.
import { formatList } from './format';
import { formatNumber } from './messages';
import { SETTING_LABELS, ti } from './text/imports';

export type ImportKind = 'backup' | 'ferdium';
export type ImportChoice = 'everything' | 'without';

export interface SkippedItem {
  name: string;
  reason?: string | null;
  recipe?: string | null;
}

export interface AddedEntry {
  name: string;
  host: string;
  css: number | null;
  cssFetches: boolean;
  script: number | null;
  scriptOff: boolean;
  userAgent: string | null;
  openHosts: string[];
}

export interface NameList {
  total: number;
  names: string[];
}

export interface ImportSummary {
  services: number;
  workspaces: number;
  existing: number;
  skippedTotal: number;
  skipped: SkippedItem[];
  settings: { key: string; from: unknown; to: unknown }[];
  added: AddedEntry[];
  extras: number;
  plainSites: NameList | null;
  siteServices: NameList | null;
}

export const SKIPPED_LISTED = 6;
const SITE_NAMES = 5;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The core's answer with every field the chrome reads made safe to read.
export function readSummary(raw: unknown): ImportSummary {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
  const names = (v: unknown): NameList | null => {
    if (!v || typeof v !== 'object') return null;
    const n = v as Record<string, unknown>;
    return { total: num(n.total), names: list<string>(n.names).filter((x) => typeof x === 'string') };
  };
  const skipped = list<SkippedItem>(r.skipped).filter((s) => s && typeof s.name === 'string');
  return {
    services: num(r.services),
    workspaces: num(r.workspaces),
    existing: num(r.existing),
    skippedTotal: Math.max(num(r.skippedTotal), skipped.length),
    skipped,
    settings: list<{ key: string; from: unknown; to: unknown }>(r.settings).filter((s) => s && typeof s.key === 'string'),
    added: list<AddedEntry>(r.added).filter((a) => a && typeof a.name === 'string'),
    extras: num(r.extras),
    plainSites: names(r.plainSites),
    siteServices: names(r.siteServices),
  };
}

export function isEmptyPreview(p: ImportSummary): boolean {
  return p.services === 0 && p.workspaces === 0 && p.settings.length === 0;
}

export function listedSkipped(p: ImportSummary): SkippedItem[] {
  return p.skipped.slice(0, SKIPPED_LISTED);
}

export function addLinks(p: ImportSummary): SkippedItem[] {
  return listedSkipped(p).filter((s) => typeof s.recipe === 'string' && s.recipe !== '');
}

function countedParts(services: number, workspaces: number): string[] {
  const parts: string[] = [];
  if (services > 0) parts.push(ti('import.nServices', { n: services }));
  if (workspaces > 0) parts.push(ti('import.nWorkspaces', { n: workspaces }));
  return parts;
}

function skippedName(s: SkippedItem): string {
  return s.reason ? `${s.name} (${s.reason})` : s.name;
}

export function confirmTitle(p: ImportSummary, kind: ImportKind): string {
  if (isEmptyPreview(p)) return ti('import.titleEmpty');
  return kind === 'backup' ? ti('import.titleBackup') : ti('import.titleFile');
}

export function summaryLine(p: ImportSummary): string {
  const parts: string[] = [];
  const adds = countedParts(p.services, p.workspaces);
  if (adds.length > 0) parts.push(ti('import.adds', { list: formatList(adds) }));
  if (p.existing > 0) parts.push(ti('import.alreadyHere', { n: p.existing }));
  if (p.skippedTotal > 0 && listedSkipped(p).length === 0) parts.push(ti('import.skipsN', { n: p.skippedTotal }));
  return parts.join(' ');
}

// "Skips 9: A; B; …; F; and 3 more." or nothing.
export function skippedLine(p: ImportSummary): string {
  const listed = listedSkipped(p);
  if (listed.length === 0) return '';
  let text = `${ti('import.skipsList', { n: p.skippedTotal })} ${listed.map(skippedName).join('; ')}`;
  const more = p.skippedTotal - listed.length;
  if (more > 0) text += ti('import.andMore', { n: more });
  return text + '.';
}

export function linkNote(p: ImportSummary): string {
  if (isEmptyPreview(p) || addLinks(p).length === 0) return '';
  return p.extras > 0 || p.settings.length > 0 ? ti('import.linkNoteExtras') : ti('import.linkNote');
}

function nameList(list: NameList): string {
  const shown = list.names.slice(0, SITE_NAMES);
  let text = shown.join(', ');
  const more = list.total - shown.length;
  if (more > 0) text += ti('import.andNMore', { n: more });
  return text;
}

export function websiteNotes(p: ImportSummary): string[] {
  const notes: string[] = [];
  if (p.siteServices && p.siteServices.total > 0)
    notes.push(ti('import.siteServices', { n: p.siteServices.total, list: nameList(p.siteServices) }));
  if (p.plainSites && p.plainSites.total > 0)
    notes.push(ti('import.plainSites', { n: p.plainSites.total, list: nameList(p.plainSites) }));
  return notes;
}

export function settingLabel(key: string): string {
  return SETTING_LABELS[key] ?? key;
}

const WORDS: Record<string, string> = {
  system: 'System',
  light: 'Light',
  dark: 'Dark',
  compact: 'Compact',
  expanded: 'Expanded',
  small: 'Small',
  normal: 'Normal',
  large: 'Large',
};
const DAYS = ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'];

const hhmm = (minutes: number) =>
  `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;

export function settingValue(key: string, value: unknown): string {
  if (value === true) return ti('import.on');
  if (value === false) return ti('import.off');
  if (value === null || value === undefined) return key === 'dndUntil' ? ti('import.notPaused') : ti('import.off');
  if (key === 'dndUntil' && typeof value === 'number')
    return new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(value);
  if (typeof value === 'number') {
    if (value === 0 && key === 'hibernateAfterMinutes') return ti('import.never');
    if (value === 0 && key === 'maxBackground') return ti('import.noLimit');
    if (value === 0 && key === 'checkAsleepMinutes') return ti('import.off');
    if (key.endsWith('Minutes')) return ti('import.minutes', { n: value });
    if (key === 'sidebarWidth') return ti('import.px', { n: value });
    if (key === 'uiZoom') return `${formatNumber(Math.round(value * 100))}%`;
  }
  if (key === 'quietHours' && typeof value === 'object') {
    const q = value as { from?: unknown; to?: unknown; days?: unknown };
    let text = ti('import.span', { from: hhmm(num(q.from)), to: hhmm(num(q.to)) });
    const days = typeof q.days === 'number' ? q.days & 127 : 127;
    if (days !== 127) text += ', ' + DAYS.filter((_, i) => days & (1 << i)).join(' ');
    return text;
  }
  if (typeof value === 'string') {
    if (WORDS[value]) return WORDS[value];
    return value.charAt(0).toUpperCase() + value.slice(1);
  }
  return JSON.stringify(value);
}

export function settingRow(change: { key: string; from: unknown; to: unknown }): { label: string; values: string } {
  return {
    label: settingLabel(change.key),
    values: `${settingValue(change.key, change.from)} → ${settingValue(change.key, change.to)}`,
  };
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return ti('import.bytes', { n: bytes });
  const kb = new Intl.NumberFormat(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(bytes / 1024);
  return ti('import.kb', { n: kb });
}

function hasExtras(a: AddedEntry): boolean {
  return a.css !== null || a.script !== null || a.userAgent !== null || a.openHosts.length > 0;
}

// The detail lines under one service the file adds.
export function addedLines(a: AddedEntry, kind: ImportKind): string[] {
  const lines: string[] = [];
  if (a.css !== null) {
    let line = ti('import.css', { size: sizeText(a.css) });
    if (kind === 'ferdium') line += ', ' + ti('import.fromFerdium');
    if (a.cssFetches) line += ', ' + ti('import.fetches');
    lines.push(line);
  }
  if (a.script !== null) {
    let line = ti('import.script', { size: sizeText(a.script) });
    if (kind === 'ferdium') line += ', ' + ti('import.scriptFerdium');
    else if (a.scriptOff) line += ', ' + ti('import.scriptOff');
    lines.push(line);
  }
  if (a.userAgent) lines.push(ti('import.userAgent', { v: a.userAgent }));
  if (a.openHosts.length > 0) lines.push(ti('import.openHosts', { hosts: a.openHosts.join(', ') }));
  return lines;
}

export function moreServicesLine(p: ImportSummary): string {
  const more = p.services - p.added.length;
  if (more <= 0) return '';
  const extras = p.extras - p.added.filter(hasExtras).length;
  return extras > 0 ? ti('import.andMoreExtras', { n: more, x: extras }) : ti('import.andMoreServices', { n: more });
}

// "Skipped 3: A (no web address), B, …." or nothing.
function skippedToast(r: ImportSummary): string {
  if (r.skippedTotal <= 0 || r.skipped.length === 0) return '';
  let list = r.skipped.map(skippedName).join(', ');
  if (r.skippedTotal > r.skipped.length) list += ', …';
  return ti('import.skippedToast', { n: r.skippedTotal, list });
}

const withSkipped = (text: string, r: ImportSummary): string => {
  const skipped = skippedToast(r);
  return skipped ? `${text} ${skipped}` : text;
};

export function backupOutcome(r: ImportSummary): string {
  const changed = r.settings.length > 0;
  if (r.services > 0) {
    const parts = [ti('import.nServices', { n: r.services })];
    if (changed) parts.push(ti('import.theSettings'));
    return withSkipped(ti('import.restored', { list: formatList(parts) }), r);
  }
  return withSkipped((changed ? ti('import.settingsRestored') + ' ' : '') + ti('import.allHereBackup'), r);
}

export function ferdiumOutcome(r: ImportSummary, signInNext: string | null): string {
  const imported = countedParts(r.services, r.workspaces);
  let text: string;
  if (imported.length > 0) text = ti('import.imported', { list: formatList(imported) });
  else if (r.existing > 0) text = ti('import.allHere');
  else text = ti('import.nothing');
  if (imported.length > 0 && r.existing > 0) text += ' ' + ti('import.alreadyHere', { n: r.existing });
  text = withSkipped(text, r);
  if (r.services > 0 && signInNext) text += ' ' + ti('import.signInNext', { name: signInNext });
  return text;
}
