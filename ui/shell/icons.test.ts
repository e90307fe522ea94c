import { describe, expect, it } from 'vitest';
import { judgePixels } from './favicon';
import { categoryGlyph, letterScale, monograms, nameHue, planIcon, tileText } from './icons';
import catalogue from '../../resources/recipes.json';
import { recipeById } from './recipes';

function pixels(fill: (i: number) => [number, number, number, number]): number[] {
  return Array.from({ length: 256 }, (_, i) => fill(i)).flat();
}

describe('faviconUsable on drawn pixels', () => {
  it.each([
    ['a flat opaque square', pixels(() => [30, 120, 200, 255]), false],
    ['a near-empty image', pixels((i) => (i < 10 ? [0, 0, 0, 255] : [0, 0, 0, 0])), false],
    ['a mark on transparency', pixels((i) => (i % 3 === 0 ? [200, 40, 40, 255] : [0, 0, 0, 0])), true],
    ['an opaque picture with contrast', pixels((i) => (i % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255])), true],
  ])('%s', (_name, rgba, usable) => {
    expect(judgePixels(rgba as number[])).toBe(usable);
  });
});

describe('the icon plan', () => {
  it('draws a recipe glyph in dark on a light colour and in white on a dark one', () => {
    const snap = planIcon({ service: { name: 'Snap', recipeId: 'whatsapp' } });
    expect(snap.glyph?.path).toBe(catalogue.find((r) => r.id === 'whatsapp')!.icon);
    expect(snap.background).toBe('#25D366');
    expect(snap.letter).toBe('');
    expect(snap.images).toEqual([]);
    const notion = planIcon({ service: { name: 'Notion', recipeId: 'notion' } });
    expect(notion.foreground).toBe('#ffffff');
    expect(notion.dark).toBe(true);
  });

  it('shows a recipe logo with its fill, and a usable favicon only for a bare custom service', () => {
    expect(planIcon({ service: { name: 'Slack', recipeId: 'slack' } }).images).toEqual([
      { src: '/logos/slack.png', kind: 'logo', fill: 1 },
    ]);
    const bare = { name: 'Wiki', recipeId: 'custom' };
    expect(planIcon({ service: bare, favicon: 'data:x', faviconUsable: true }).images[0]?.kind).toBe('favicon');
    expect(planIcon({ service: bare, favicon: 'data:x', faviconUsable: false }).images).toEqual([]);
    expect(planIcon({ service: { ...bare, tileColor: '#123456' }, favicon: 'data:x', faviconUsable: true }).images).toEqual([]);
  });

  it('letters: the tile label, else the name first grapheme upper case, else "?"', () => {
    expect(planIcon({ service: { name: 'wiki', recipeId: 'custom' } }).letter).toBe('W');
    expect(planIcon({ service: { name: 'Wiki', recipeId: 'custom', tileLabel: 'Wk' } }).letter).toBe('Wk');
    expect(planIcon({ service: { name: '', recipeId: 'custom' } }).letter).toBe('?');
    expect(planIcon({ service: { name: '🇫🇷 news', recipeId: 'custom' } }).letter).toBe('🇫🇷');
    expect(letterScale('W')).toBe(0.46);
    expect(letterScale('Wk')).toBe(0.36);
  });

  it('a custom brand becomes the glyph; without one the hue comes from the name', () => {
    const branded = planIcon({ service: { name: 'Wiki', recipeId: 'custom', brand: { color: '#000000', path: 'M0 0h24v24H0z' } } });
    expect(branded.glyph).toEqual({ path: 'M0 0h24v24H0z', color: '#000000' });
    expect(nameHue('ab')).toBe((97 * 31 + 98) % 360);
    expect(planIcon({ service: { name: 'ab', recipeId: 'custom' } }).background).toMatch(/^#[0-9a-f]{6}$/);
  });

  it('category glyphs, with the table of recipes that have their own', () => {
    expect(categoryGlyph(recipeById('slack'))).toBe('message-circle');
    expect(categoryGlyph(recipeById('outlook'))).toBe('mail');
    expect(categoryGlyph(recipeById('whereby'))).toBe('video');
    expect(categoryGlyph(undefined)).toBeNull();
  });
});

describe('monograms', () => {
  const svc = (id: string, name: string, recipeId = 'slack', icon?: string) => ({ id, name, recipeId, icon });
  it.each([
    [[svc('a', 'Slack Work'), svc('b', 'Slack Home')], { a: 'W', b: 'H' }],
    [[svc('a', 'Slack 1'), svc('b', 'Slack 2')], { a: '1', b: '2' }],
    [[svc('a', 'Slack'), svc('b', 'Slack 2')], { a: '1', b: '2' }],
    [[svc('a', 'Slack'), svc('b', 'slack team')], { a: '1', b: 'T' }],
    [[svc('a', 'Slack Work'), svc('b', 'Slack Home', 'slack', 'data:x')], { a: 'W' }],
    [[svc('a', 'Slack Work')], {}],
    [[svc('a', 'Wiki A', 'custom'), svc('b', 'Wiki B', 'custom')], {}],
  ])('%j', (services, expected) => {
    expect(monograms(services)).toEqual(expected);
  });
});

describe('the text a tile shows', () => {
  const plan = (service: Parameters<typeof planIcon>[0]['service']) => planIcon({ service });
  it.each([
    ['a letter tile', plan({ name: 'wiki', recipeId: 'nope' }), false, '', 'W'],
    ['its own two letters and a corner mark', plan({ name: 'Wiki', recipeId: 'nope', tileLabel: 'Wk' }), false, '2', 'Wk 2'],
    ['a brand or category mark with a corner mark', plan({ name: 'Slack Work', recipeId: 'slack' }), false, 'W', 'W'],
    ['a category line glyph', plan({ name: 'Site', recipeId: 'whereby', tileColor: '#123456' }), false, '', ''],
    ['a letter tile whose picture loaded', plan({ name: 'Wiki', recipeId: 'nope' }), true, '', ''],
  ] as const)('%s', (_case, p, image, monogram, text) => {
    expect(tileText(p, image, monogram)).toBe(text);
  });
});
