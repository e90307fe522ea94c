import { describe, expect, it } from 'vitest';
import {
  normaliseAddress,
  recipeById,
  recipes,
  recipesCovering,
  searchRecipes,
  suggestsKeepAwake,
  templateAddress,
  uniqueName,
} from './recipes';

describe('the address normaliser', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['  https://Example.com/  ', 'https://example.com'],
    ['http://intranet:8080/', 'http://intranet:8080'],
    ['localhost', 'https://localhost'],
    ['intranet:8443/app', 'https://intranet:8443/app'],
    ['[::1]', 'https://[::1]'],
    ['mail.example.com/inbox?x=1', 'https://mail.example.com/inbox?x=1'],
    ['https://example.com/#top', 'https://example.com/#top'],
  ])('%s → %s', (typed, stored) => {
    expect(normaliseAddress(typed)).toBe(stored);
  });

  it.each([[''], ['intranet'], ['ftp://example.com'], ['javascript:alert(1)'], ['user:pw@example.com'], ['https://a@example.com'], ['two words.com']])(
    'refuses %j',
    (typed) => {
      expect(normaliseAddress(typed)).toBeNull();
    },
  );
});

describe('template recipes', () => {
  const zendesk = recipeById('zendesk')!;
  it.each([
    ['ACME', 'https://acme.zendesk.com/agent/'],
    ['acme-eu', 'https://acme-eu.zendesk.com/agent/'],
    ['acme.io', 'https://acme.io'],
    ['https://help.acme.io/agent', 'https://help.acme.io/agent'],
  ])('%s → %s', (typed, stored) => {
    expect(templateAddress(zendesk.urlTemplate!, typed)).toBe(stored);
  });

  it('refuses a team name that is no host label and no address', () => {
    expect(templateAddress(zendesk.urlTemplate!, '-acme')).toBeNull();
  });
});

describe('numbered names', () => {
  it.each([
    ['Slack', ['Slack'], 'Slack 2'],
    ['Slack', ['Slack', 'Slack 2'], 'Slack 3'],
    ['Slack', ['slack', 'Slack 3'], 'Slack 2'],
    ['Mail 2', ['Mail', 'Mail 2'], 'Mail 3'],
    ['Microsoft 365', ['Microsoft 365'], 'Microsoft 365 2'],
  ])('%s among %j → %s', (name, taken, expected) => {
    expect(uniqueName(name, taken)).toBe(expected);
  });
});

describe('the catalogue', () => {
  it('finds the recipes whose sites cover a host', () => {
    expect(recipesCovering('web.whatsapp.com').map((r) => r.id)).toContain('whatsapp');
    expect(recipesCovering('acme.slack.com').map((r) => r.id)).toContain('slack');
    expect(recipesCovering('acme.zendesk.com').map((r) => r.id)).toContain('zendesk');
    expect(recipesCovering('nothing-here.example')).toEqual([]);
  });

  it('puts an exact name first, then better matches', () => {
    expect(searchRecipes('slack')[0].id).toBe('slack');
    expect(searchRecipes('Gmail')[0].id).toBe('gmail');
    expect(searchRecipes('zzqqxx')).toEqual([]);
  });

  it('suggests keeping chat, mail and the calendars awake', () => {
    expect(suggestsKeepAwake(recipeById('whatsapp'))).toBe(true);
    expect(suggestsKeepAwake(recipeById('gmail'))).toBe(true);
    expect(suggestsKeepAwake(recipeById('googlecalendar'))).toBe(true);
    expect(suggestsKeepAwake(recipeById('notion'))).toBe(false);
    expect(recipes.filter((r) => suggestsKeepAwake(r) && r.category !== 'chat' && r.category !== 'mail')).toHaveLength(3);
  });
});
