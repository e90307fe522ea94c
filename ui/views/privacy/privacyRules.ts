// The decisions of the Privacy and security section, apart from the components that show them.
import type { Permission, Service } from '../../shell/types';
import { tp } from '../../shell/text/privacy';

export function sandboxSentence(sandbox: string | null): string {
  if (!sandbox) return '';
  if (sandbox.startsWith('On')) return tp('priv.sandboxOn');
  if (sandbox.startsWith('Off: ')) return `${tp('priv.sandboxOff')} ${sandbox.slice(5)}`;
  return sandbox;
}

// The privacy note. Where sign-ins are kept is a fact of the web engine: WebView2 encrypts its cookie
// store with the Windows account, WebKitGTK keeps it as a plain file in each service's folder.
export function privacyNote(passkeys: boolean | null, sandbox: string | null, platform: string | undefined): { desc: string; tip: string } {
  const desc = [tp('priv.note')];
  if (passkeys === false) desc.push(tp('priv.notePasskeys'));
  const sentence = sandboxSentence(sandbox);
  if (sentence) desc.push(sentence);
  const tip = [
    tp('priv.webSearch'),
    platform === 'windows' ? tp('priv.signinsWin') : tp('priv.signinsGtk'),
    tp('priv.backupLeave'),
    tp('priv.backupLeave2'),
  ];
  return { desc: desc.join(' '), tip: tip.join(' ') };
}

export const MIN_PASSWORD = 4;

// A new password's form: which field is wrong (0 the first, 1 the repeat) and why, or null when it may go.
export function passwordProblem(first: string, repeat: string): { field: 0 | 1; text: string } | null {
  if ([...first].length < MIN_PASSWORD) return { field: 0, text: tp('priv.lockShort') };
  if (first !== repeat) return { field: 1, text: tp('priv.lockMismatch') };
  return null;
}

export const LOCK_AFTER_STEPS = [0, 1, 5, 15, 60] as const;

export function lockAfterLabel(minutes: number): string {
  if (minutes === 0) return tp('priv.afterNever');
  if (minutes % 60 === 0) return tp('priv.afterHour', { n: minutes / 60 });
  return tp('priv.afterMin', { n: minutes });
}

// A stricter time goes straight to the settings; a later one, or never, takes the password.
export function lockAfterStep(current: number, next: number): 'none' | 'save' | 'confirm' {
  if (next === current) return 'none';
  if (next !== 0 && (current === 0 || next < current)) return 'save';
  return 'confirm';
}

export function lockAfterButton(minutes: number): string {
  return minutes === 0 ? tp('priv.neverLock') : tp('priv.lockAfterBtn', { time: lockAfterLabel(minutes) });
}

export function restoredNote(from: string, lockSet: boolean): string {
  return lockSet ? tp('priv.restoredLocked', { from }) : tp('priv.restored', { from });
}

export type PermissionKind = 'media' | 'location';
export const PERMISSION_KINDS: PermissionKind[] = ['media', 'location'];
// Reset puts screen sharing back to asking as well, though it has no chip of its own.
export const RESET_KINDS = ['media', 'screen', 'location'] as const;

export function answerOf(service: Service, kind: string): Permission {
  const v = service[kind];
  return v === 'allow' || v === 'deny' ? v : 'ask';
}

// A private service asks every time, so an "allow" it still carries counts as asking.
export function effectiveAnswer(service: Service, kind: PermissionKind): Permission {
  const answer = answerOf(service, kind);
  return service.private && answer === 'allow' ? 'ask' : answer;
}

export function hasAnswer(service: Service): boolean {
  return PERMISSION_KINDS.some((k) => effectiveAnswer(service, k) !== 'ask');
}

export function canReset(service: Service): boolean {
  return RESET_KINDS.some((k) => answerOf(service, k) !== 'ask');
}

export function permissionList(services: Service[], all: boolean): { shown: Service[]; hidden: number } {
  const shown = all ? services : services.filter(hasAnswer);
  return { shown, hidden: services.length - shown.length };
}

export function kindLabel(kind: PermissionKind): string {
  return kind === 'media' ? tp('priv.camMic') : tp('priv.location');
}

export function answerLabel(answer: Permission): string {
  return answer === 'allow' ? tp('priv.allow') : answer === 'deny' ? tp('priv.deny') : tp('priv.ask');
}

// The date of the last automatic backup ("2026-03-04") read as local midnight; null when it isn't one.
export function backupDate(text: unknown): Date | null {
  if (typeof text !== 'string') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

export function autoBackupTexts(last: Date | null, format: (d: Date) => string): { desc: string; tip: string } {
  const date = last ? format(last) : '';
  return {
    desc: `${last ? tp('priv.autoLast', { date }) : tp('priv.autoNone')} ${tp('priv.autoKeep')}`,
    tip: `${last ? tp('priv.autoTipLast', { date }) : tp('priv.autoNone')} ${tp('priv.autoTipBody')}`,
  };
}
