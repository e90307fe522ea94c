// Brand marks for custom websites: the program carries the brand icon set as 36 files /brands/<c>.json, each a
// list of [slug, title, hex, path] for the slugs that begin with c. A custom service gets the mark whose slug
// its name or its address's host names.
import type { Brand } from './types';

export type BrandEntry = [slug: string, title: string, hex: string, path: string];

const SKIPPED_LABELS = new Set(['www', 'app', 'web', 'm', 'mail', 'login', 'accounts', 'api', 'my']);
// Second-level parts of country domains: example.co.uk names "example", not "co".
const SECOND_LEVEL = new Set(['co', 'com', 'org', 'net', 'gov', 'edu', 'ac', 'or', 'ne']);

function isIpAddress(host: string): boolean {
  return /^\d+(\.\d+){3}$/.test(host) || host.startsWith('[') || host.includes(':');
}

function hostLabels(address: string): string[] {
  let host: string;
  try {
    host = new URL(address).hostname.toLowerCase();
  } catch {
    return [];
  }
  if (!host || isIpAddress(host) || !host.includes('.')) return [];
  return host.split('.').filter(Boolean);
}

// The slugs to try, best first: the name folded to letters and digits (when 4 or more long), then the host's
// second-level part (when 4 or more long, or under .com), then its other labels of 4 or more characters.
export function brandCandidates(name: string, address: string): string[] {
  const out: string[] = [];
  const add = (slug: string) => {
    if (/^[0-9a-z]+$/.test(slug) && !out.includes(slug)) out.push(slug);
  };
  const folded = name
    .normalize('NFKD')
    .toLowerCase()
    .replace(/[^0-9a-z]/g, '');
  if (folded.length >= 4) add(folded);
  const labels = hostLabels(address);
  if (labels.length >= 2) {
    let at = labels.length - 2;
    const top = labels[labels.length - 1];
    if (top.length === 2 && SECOND_LEVEL.has(labels[at]) && at > 0) at -= 1;
    const second = labels[at];
    const topOfSecond = labels[at + 1];
    if (second.length >= 4 || topOfSecond === 'com') add(second.replace(/-/g, ''));
    labels.forEach((label, i) => {
      if (i === at || i >= labels.length - 1) return;
      if (label.length >= 4 && !SKIPPED_LABELS.has(label)) add(label.replace(/-/g, ''));
    });
  }
  return out;
}

export type BrandFetch = (first: string) => Promise<BrandEntry[]>;

export const fetchBrandFile: BrandFetch = async (first) => {
  // Only the 36 files the program carries are ever asked for.
  if (!/^[0-9a-z]$/.test(first)) return [];
  const answer = await fetch(`/brands/${first}.json`);
  if (!answer.ok) throw new Error(`brand file ${first}: ${answer.status}`);
  const list: unknown = await answer.json();
  return Array.isArray(list) ? (list as BrandEntry[]) : [];
};

// Loaded brand files, by first character; a failed fetch is not remembered, so the next lookup tries again.
export function createBrandLookup(fetchFile: BrandFetch = fetchBrandFile) {
  const files = new Map<string, Map<string, BrandEntry>>();

  async function file(first: string): Promise<Map<string, BrandEntry>> {
    const known = files.get(first);
    if (known) return known;
    const list = await fetchFile(first);
    const map = new Map(list.map((entry) => [entry[0], entry]));
    files.set(first, map);
    return map;
  }

  // The brand of the first candidate that is a slug, null when none is; rejects when a file can't be had.
  async function lookup(name: string, address: string): Promise<Brand | null> {
    for (const slug of brandCandidates(name, address)) {
      const entry = (await file(slug[0])).get(slug);
      if (entry) return { color: '#' + entry[2], path: entry[3] };
    }
    return null;
  }

  return { lookup };
}

export const brands = createBrandLookup();
