import { describe, expect, it } from 'vitest';
import { catalogueView, gridMove, lookAlikes } from './catalogue';
import { recipeById } from '../../shell/recipes';
import { defaultName, endsIn, readAddress, teamExample } from './formRules';

describe('what the catalogue lists', () => {
  it.each([
    ['', { first: undefined, custom: { at: 'first', host: null }, note: false, empty: false }],
    ['https://web.whatsapp.com/', { first: 'whatsapp', custom: null, note: false, empty: false }],
    ['acme.slack.com', { first: 'slack', custom: null, note: false, empty: false }],
    ['wiki.example.org', { first: undefined, custom: { at: 'first', host: 'wiki.example.org' }, note: true, empty: false }],
    ['slack', { first: 'slack', custom: { at: 'after', host: null }, note: false, empty: false }],
    ['zzqqxx', { first: undefined, custom: null, note: false, empty: true }],
  ])('%j', (query, expected) => {
    const view = catalogueView(query);
    expect({ first: query ? view.hits[0]?.id : undefined, custom: view.custom, note: view.note, empty: view.empty }).toEqual(
      expected,
    );
  });
});

describe('moving in the tile grid', () => {
  // Three per row, the last row short.
  const boxes = [0, 1, 2, 3, 4, 5, 6].map((i) => ({ left: (i % 3) * 100 + (i === 6 ? 30 : 0), top: Math.floor(i / 3) * 50 + (i % 2) }));
  it.each([
    [0, 'ArrowRight', 1],
    [0, 'ArrowLeft', null],
    [6, 'ArrowRight', null],
    [4, 'Home', 0],
    [1, 'End', 6],
    [1, 'ArrowDown', 4],
    [4, 'ArrowUp', 1],
    [3, 'ArrowDown', 6],
    [5, 'ArrowDown', 6],
    [6, 'ArrowUp', 3],
    [0, 'ArrowUp', null],
    [0, 'Enter', null],
  ])('from %i, %s → %j', (from, key, to) => {
    expect(gridMove(boxes, from, key)).toBe(to);
  });
});

describe('look-alike tiles', () => {
  it('gives the letter to a recipe that shares the mark of one shown before it', () => {
    const shown = ['notion', 'notioncalendar', 'notionmail', 'slack'].map((id) => recipeById(id)!);
    expect([...lookAlikes(shown)].sort()).toEqual(['notioncalendar', 'notionmail']);
  });
});

describe('the form address field', () => {
  const zendesk = recipeById('zendesk')!;
  const rules = { urlTemplate: zendesk.urlTemplate, urlExample: zendesk.urlExample };
  it.each([
    ['ACME', rules, { url: 'https://acme.zendesk.com/agent/' }],
    ['acme.io', rules, { url: 'https://acme.io' }],
    ['', rules, { error: 'Enter your team name or address.' }],
    ['not valid!', rules, { error: 'Enter just your team name, like acme, or its full address.' }],
    ['', {}, { error: 'Enter a URL.' }],
    ['intranet', {}, { error: 'Enter a web address, like https://example.com.' }],
    ['www.example.com', {}, { url: 'https://www.example.com' }],
  ])('%j', (typed, r, expected) => {
    expect(readAddress(typed, r)).toEqual(expected);
  });

  it('the team part of the example, the suffix behind a team name, and the custom default name', () => {
    expect(teamExample(rules)).toBe('acme');
    expect(teamExample({ urlTemplate: 'https://{}.example.com/', urlExample: 'https://beta-team.example.com/' })).toBe('beta-team');
    expect(endsIn('acm', zendesk.urlTemplate)).toBe('.zendesk.com/agent/');
    expect(endsIn('acme.io', zendesk.urlTemplate)).toBeNull();
    expect(defaultName('  ', 'https://www.example.com/wiki')).toBe('example.com');
    expect(defaultName(' Wiki ', 'https://www.example.com/wiki')).toBe('Wiki');
  });
});
