import { describe, expect, it } from 'vitest';
import { messages, setLocale } from './messages';
import { formatBytes, formatDay, formatList, formatPercent, setFormatLocale } from './format';

setLocale('en-GB');
setFormatLocale('en-GB');

const t = messages({
  'svc.slept': { one: '{n} service asleep', other: '{n} services asleep' },
  'fail.line': '{what}: {error}',
  plain: 'Nothing {here}',
});

describe('message lookup', () => {
  it.each([
    ['svc.slept', { n: 1 }, '1 service asleep'],
    ['svc.slept', { n: 1234 }, '1,234 services asleep'],
    ['svc.slept', { n: 0 }, '0 services asleep'],
    ['svc.slept', { n: '1' }, '1 services asleep'],
    ['svc.slept', undefined, '{n} services asleep'],
    ['plain', undefined, 'Nothing {here}'],
    ['plain', { there: 'x' }, 'Nothing {here}'],
    ['missing.id', undefined, 'missing.id'],
  ])('%s with %j', (id, vars, text) => {
    expect(t(id, vars as Record<string, string | number> | undefined)).toBe(text);
  });

  it('puts texts in as they are, without reading placeholders or numbers inside them', () => {
    expect(t('fail.line', { what: 'Couldn’t open {name}', error: 'Profile {id} holds 1234 windows.' })).toBe(
      'Couldn’t open {name}: Profile {id} holds 1234 windows.',
    );
  });
});

describe('formatting', () => {
  it.each([
    [0, '0\u00a0MB'],
    [5.4 * 1024 * 1024, '5\u00a0MB'],
    [1023 * 1024 * 1024, '1,023\u00a0MB'],
    [1024 * 1024 * 1024, '1.0\u00a0GB'],
    [2.25 * 1024 * 1024 * 1024, '2.3\u00a0GB'],
  ])('%d bytes reads %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it('joins lists without a comma before "and"', () => {
    expect(formatList(['Mail'])).toBe('Mail');
    expect(formatList(['Mail', 'Chat'])).toBe('Mail and Chat');
    expect(formatList(['Mail', 'Chat', 'Calendar'])).toBe('Mail, Chat and Calendar');
  });

  it('gives percentages without decimals', () => {
    expect(formatPercent(0.456)).toBe('46%');
  });

  it('names the day of a past time', () => {
    const now = new Date(2026, 5, 15, 18, 0);
    expect(formatDay(new Date(2026, 5, 15, 9, 5), now)).toMatch(/^0?9:05$/);
    expect(formatDay(new Date(2026, 5, 14, 23, 59), now)).toBe('Yesterday');
    expect(formatDay(new Date(2026, 5, 1, 12, 0), now)).toBe('1 Jun');
    expect(formatDay(new Date(2025, 11, 31, 12, 0), now)).toBe('31 Dec 2025');
  });
});
