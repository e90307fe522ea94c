// What the Downloads panel shows of each entry the core lists: its order, kind, sizes, detail line and buttons.
import { formatDay, formatDecimal } from '../../shell/format';
import { formatNumber, messages } from '../../shell/messages';
import { downloadTexts } from '../../shell/text/downloads';

export const td = messages(downloadTexts);

export type DownloadState = 'active' | 'done' | 'failed' | 'cancelled' | 'unknown';

export interface Download {
  id: string;
  name: string;
  state: DownloadState | string;
  service?: string | null;
  received?: number;
  total?: number | null;
  finished?: number | null;
  reason?: string | null;
  retry?: 'now' | 'wake' | 'page' | null;
  opens?: boolean;
  unheard?: boolean;
  pending?: 'ask' | 'move' | null;
  path?: string;
  [key: string]: unknown;
}

export function isRunning(row: Download): boolean {
  return row.state === 'active' || !!row.pending;
}

// Newest first (the core lists the oldest first), the running ones before the rest, each group in that order.
export function orderDownloads<T extends Download>(rows: readonly T[]): T[] {
  const newest = [...rows].reverse();
  return [...newest.filter(isRunning), ...newest.filter((r) => !isRunning(r))];
}

export type FileKind = 'image' | 'archive' | 'video' | 'audio' | 'sheet' | 'code' | 'text' | 'file';

const KIND_LIST: Record<Exclude<FileKind, 'file'>, string> = {
  image: 'png jpg jpeg gif webp svg avif bmp heic ico',
  archive: 'zip rar 7z tar gz tgz bz2 xz dmg iso',
  video: 'mp4 mov mkv webm avi m4v',
  audio: 'mp3 wav flac ogg m4a aac opus',
  sheet: 'xls xlsx csv tsv ods numbers',
  code: 'js ts json html css py rs go java c cpp sh xml yml yaml sql',
  text: 'pdf doc docx txt md rtf odt pages ppt pptx key',
};

export const fileKinds: Record<string, FileKind> = Object.fromEntries(
  Object.entries(KIND_LIST).flatMap(([kind, list]) => list.split(' ').map((ext) => [ext, kind as FileKind])),
);

export function fileKind(name: string): FileKind {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return 'file';
  return fileKinds[name.slice(dot + 1).toLowerCase()] ?? 'file';
}

// Sizes in powers of ten, as a file manager shows them: "2 KB", "2.5 MB", "1.2 GB".
export function formatSize(bytes: number): string {
  if (bytes >= 1e9) return td('gb', { n: formatDecimal(bytes / 1e9) });
  if (bytes >= 1e6) return td('mb', { n: formatDecimal(bytes / 1e6) });
  return td('kb', { n: formatNumber(Math.max(1, Math.round(bytes / 1000))) });
}

export interface LineContext {
  serviceName: string | null;
  waking: boolean;
  // Showing the file in its folder failed: the line must not say it is shown there.
  unshown?: boolean;
  now?: number;
}

export function detailLine(row: Download, context: LineContext): string {
  const received = row.received ?? 0;
  const total = typeof row.total === 'number' && row.total > 0 ? row.total : null;
  if (row.state === 'active') {
    const progress =
      received > 0
        ? total !== null
          ? td('of', { a: formatSize(received), b: formatSize(total) })
          : formatSize(received)
        : td('downloading');
    return row.pending === 'ask' ? `${progress} · ${td('ask')}` : progress;
  }
  const parts: string[] = [context.serviceName ?? td('removedService')];
  if (row.state === 'failed') parts.push(td('failed'));
  else if (row.state === 'cancelled') parts.push(td('cancelled'));
  else if (row.state === 'unknown') parts.push(td('unknown'));
  if (row.reason) parts.push(row.reason);
  if (row.pending === 'ask') parts.push(td('ask'));
  else if (row.pending === 'move') parts.push(td('moving'));
  if (row.state === 'done') {
    const size = total ?? received;
    if (size > 0) parts.push(formatSize(size));
    if (row.opens === false && !context.unshown) parts.push(td('inFolder'));
  }
  if (typeof row.finished === 'number' && row.finished > 0) parts.push(formatDay(row.finished, context.now));
  if (context.waking) parts.push(td('waking', { name: context.serviceName ?? '' }));
  else if (row.retry === 'page') parts.push(td('page'));
  return parts.join(' · ');
}

export interface RowButtons {
  open: boolean;
  cancel: boolean;
  show: boolean;
  retry: boolean;
  remove: boolean;
}

export function rowButtons(row: Download, locked: boolean): RowButtons {
  const finished = row.state === 'done';
  return {
    open: finished && !row.pending,
    cancel: (row.state === 'active' && !row.unheard) || (finished && row.pending === 'ask'),
    show: (finished || row.state === 'unknown') && !row.pending,
    retry: (row.retry === 'now' || row.retry === 'wake') && !locked,
    remove: !isRunning(row),
  };
}

export type RowIcon = 'spinner' | 'warning' | FileKind;

export function rowIcon(row: Download): RowIcon {
  if (row.state === 'active') return 'spinner';
  if (row.state === 'failed' || row.state === 'cancelled' || row.state === 'unknown') return 'warning';
  return fileKind(row.name);
}

// Polls `ready` every `every` ms until it holds (true), `stop` holds (null: given up quietly) or `limit` ms
// passed (false).
export async function waitReady(
  ready: () => boolean,
  stop: () => boolean,
  { every = 200, limit = 30_000 }: { every?: number; limit?: number } = {},
): Promise<boolean | null> {
  const rounds = Math.ceil(limit / every);
  for (let i = 0; ; i++) {
    if (stop()) return null;
    if (ready()) return true;
    if (i >= rounds) return false;
    await new Promise((done) => setTimeout(done, every));
  }
}
