import { formatNumber } from './messages';

const NBSP = '\u00a0';
const MB = 1024 * 1024;

let locale: string | undefined;

export function setFormatLocale(tag: string | undefined): void {
  locale = tag;
}

export function formatTime(at: Date | number): string {
  return new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(at);
}

export function formatPercent(fraction: number): string {
  return new Intl.NumberFormat(locale, { style: 'percent', maximumFractionDigits: 0 }).format(fraction);
}

export function formatBytes(bytes: number): string {
  const mb = bytes / MB;
  if (Math.round(mb) < 1024) return `${formatNumber(Math.round(mb))}${NBSP}MB`;
  const gb = new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(mb / 1024);
  return `${gb}${NBSP}GB`;
}

// "A, B and C": no comma before "and".
export function formatList(items: readonly string[]): string {
  return new Intl.ListFormat('en-GB', { style: 'long', type: 'conjunction' }).format(items);
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

// The day a past moment belongs to, seen from `now`.
export function formatDay(at: Date | number, now: Date | number = Date.now()): string {
  const when = new Date(at);
  const today = new Date(now);
  if (sameDay(when, today)) return formatTime(when);
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(when, yesterday)) return 'Yesterday';
  const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short' };
  if (when.getFullYear() !== today.getFullYear()) options.year = 'numeric';
  return new Intl.DateTimeFormat(locale, options).format(when);
}

// A number with exactly `digits` decimals in the user's number format.
export function formatDecimal(n: number, digits = 1): string {
  return new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(n);
}
