import type { Catalogue } from '../messages';

// The service card's texts and the notices the core names by key.
export const card: Catalogue = {
  'notice.flood': '{name} was put to sleep: its page sent Ombrix too much data at once.',
  'notice.downloadsRunning': '{name} already has {n} downloads running. Try again when one has finished.',
  'notice.downloadsBurst': '{name} tried to save many files at once. After {n}, Ombrix refused the rest.',
  'svc.unread': { one: '{n} unread', other: '{n} unread' },
  'svc.unreadAsOf': { one: '{n} unread, as of {time}', other: '{n} unread, as of {time}' },
  'svc.unreadWhenSlept': { one: '{n} unread when it went to sleep', other: '{n} unread when it went to sleep' },
};
