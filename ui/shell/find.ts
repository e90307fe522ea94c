// The find bar's rules that do not need the page: when a search can run and what the count line says.
import { t } from './text';
import type { RuntimeStatus, Service } from './types';

export function canSearch(service: Service | null, record: RuntimeStatus | undefined): boolean {
  return !!service && service.enabled && !!record && record.status !== 'hibernated';
}

// `count` is null while there is no result; `pos` null while the page has not said which match is active.
export function countLine(count: number | null, pos: number | null): string {
  if (count === null) return '';
  if (count === 0) return t('find.none');
  if (pos !== null && pos >= 1 && pos <= count) return t('find.pos', { k: pos, n: count });
  return t('find.count', { n: count });
}

// The count in a find answer ([found, count]); null for anything else.
export function answerCount(answer: unknown): number | null {
  if (!Array.isArray(answer) || typeof answer[1] !== 'number' || !Number.isFinite(answer[1]) || answer[1] < 0) return null;
  return answer[1];
}

// How far down the stage the bar sits: below a toast the page makes room for, as the stage rect counts it.
export function findBarTop(toastMode: string | null, toastHeight: number | undefined): number {
  return toastMode === 'strip' && typeof toastHeight === 'number' ? Math.ceil(toastHeight) + 8 : 0;
}
