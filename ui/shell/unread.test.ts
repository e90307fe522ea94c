import { describe, expect, it } from 'vitest';
import { formatTime } from './format';
import { unreadText } from './unread';

describe('unread texts', () => {
  it('says how old an asleep count is', () => {
    const at = new Date(2026, 0, 5, 7, 30).getTime();
    expect(unreadText(1234, false)).toMatch(/^1.234 unread$/);
    expect(unreadText(3, true, at)).toBe(`3 unread, as of ${formatTime(at)}`);
    expect(unreadText(1, true)).toBe('1 unread when it went to sleep');
  });
});
