import { formatTime } from './format';
import { t } from './text';

// How a service's unread count reads: an asleep service's count is as old as its sleep.
export function unreadText(n: number, asleep: boolean, asleepSince?: number): string {
  if (!asleep) return t('svc.unread', { n });
  if (asleepSince !== undefined) return t('svc.unreadAsOf', { n, time: formatTime(asleepSince) });
  return t('svc.unreadWhenSlept', { n });
}
