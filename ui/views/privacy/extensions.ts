// What the extensions panel says about each installed extension.
import { formatList } from '../../shell/format';
import { tp } from '../../shell/text/privacy';
import type { Service } from '../../shell/types';

export interface Reach {
  allSites?: boolean;
  sites?: string[];
  moreSites?: number;
  nativeApps?: boolean;
  clipboard?: boolean;
  cookies?: boolean;
  network?: boolean;
  tabs?: boolean;
  history?: boolean;
  downloads?: boolean;
  optional?: boolean;
  other?: string[];
}

export interface ExtensionsStatus {
  supported: boolean;
  runtimeOk: boolean | null;
  reach: Record<string, Reach>;
}

export interface InstalledExtension {
  id: string;
  name: string;
  version: string;
  folder: string;
}

export function extensionUseText(n: number): string {
  return n > 0 ? tp('ext.onIn', { n }) : tp('ext.onNone');
}

// Services that run an extension: it is on for them and they aren't private.
export function useCount(services: readonly Service[], id: string): number {
  return services.filter((s) => !s.private && Array.isArray(s.extensions) && (s.extensions as unknown[]).includes(id)).length;
}

const FLAG_LINES = ['nativeApps', 'clipboard', 'cookies', 'network', 'tabs', 'history', 'downloads'] as const;

export function reachLines(reach: Reach): string[] {
  const sites = Array.isArray(reach.sites) ? reach.sites.filter((s) => typeof s === 'string') : [];
  const other = Array.isArray(reach.other) ? reach.other.filter((s) => typeof s === 'string') : [];
  const more = typeof reach.moreSites === 'number' && reach.moreSites > 0 ? reach.moreSites : 0;
  const lines: string[] = [];
  if (!reach.allSites && sites.length === 0 && other.length === 0) lines.push(tp('ext.noAccess'));
  if (reach.allSites) lines.push(tp('ext.allSites'));
  else if (sites.length > 0) {
    const items = more > 0 ? [...sites, tp('ext.more', { n: more })] : sites;
    lines.push(tp('ext.sites', { list: formatList(items) }));
  }
  for (const flag of FLAG_LINES) if (reach[flag] === true) lines.push(tp(`ext.${flag}`));
  if (other.length > 0) lines.push(tp('ext.other', { list: other.join(', ') }));
  if (reach.optional === true) lines.push(tp('ext.optional'));
  return lines;
}

export function readStatus(raw: unknown): ExtensionsStatus {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  return {
    supported: r.supported !== false,
    runtimeOk: typeof r.runtimeOk === 'boolean' ? r.runtimeOk : null,
    reach: r.reach && typeof r.reach === 'object' ? (r.reach as Record<string, Reach>) : {},
  };
}

export function installedOf(settings: Record<string, unknown> | undefined): InstalledExtension[] {
  const list = settings?.extensions;
  if (!Array.isArray(list)) return [];
  return list
    .filter((e): e is Record<string, unknown> => !!e && typeof e === 'object' && typeof (e as { id?: unknown }).id === 'string')
    .map((e) => ({ id: String(e.id), name: String(e.name ?? e.id), version: String(e.version ?? ''), folder: String(e.folder ?? '') }));
}

// What the status depends on: a change of any installed folder or version asks for it again.
export function installedKey(list: readonly InstalledExtension[]): string {
  return list.map((e) => `${e.id}\u0000${e.folder}\u0000${e.version}`).join('\u0001');
}
