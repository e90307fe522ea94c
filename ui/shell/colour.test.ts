import { describe, expect, it } from 'vitest';
import {
  accentText,
  adjustSystemAccent,
  contrast,
  DARK_SURFACES,
  DARK_TEXT,
  LIGHT_SURFACES,
  parseHex,
  readableAccent,
  textOn,
  WHITE,
} from './colour';

const white = parseHex('#ffffff')!;
const dark = parseHex(DARK_TEXT)!;

describe('accent colours', () => {
  it('keeps an accent that takes dark text', () => {
    expect(textOn('#ffe066')).toBe(DARK_TEXT);
    expect(readableAccent('#ffe066')).toBe('#ffe066');
  });

  it('darkens a mid blue until white on it is readable, and no further than needed', () => {
    const blue = parseHex('#4a6cf7')!;
    expect(textOn('#4a6cf7')).toBe(WHITE);
    expect(contrast(white, blue)).toBeLessThan(4.5);
    const accent = readableAccent('#4a6cf7');
    const rgb = parseHex(accent)!;
    expect(contrast(white, rgb)).toBeGreaterThanOrEqual(4.5);
    const k = Math.round((1 - rgb[2] / blue[2]) / 0.02);
    expect(k).toBeGreaterThan(0);
    const oneStepLess = blue.map((v) => Math.round(v * (1 - 0.02 * (k - 1)))) as [number, number, number];
    expect(contrast(white, oneStepLess)).toBeLessThan(4.5);
  });

  it('leaves an accent that white already reads well on', () => {
    expect(textOn('#1e3a8a')).toBe(WHITE);
    expect(readableAccent('#1e3a8a')).toBe('#1e3a8a');
  });

  it.each([
    ['#0078d4', true],
    ['#0078d4', false],
    ['#ffb900', true],
    ['#ffb900', false],
  ])('makes the system accent %s readable in the %s look', (accent, isDark) => {
    const adjusted = parseHex(adjustSystemAccent(accent, isDark))!;
    expect(Math.max(contrast(white, adjusted), contrast(dark, adjusted))).toBeGreaterThanOrEqual(4.5);
  });

  it('takes white or black for a system accent it cannot read', () => {
    expect(adjustSystemAccent('not a colour', true)).toBe('#ffffff');
    expect(adjustSystemAccent('not a colour', false)).toBe('#000000');
  });

  it.each([
    ['#7c5cff', true],
    ['#7c5cff', false],
    ['#ffe066', false],
    ['#1e3a8a', true],
    ['#3fb27f', false],
    ['#000000', true],
    ['#ffffff', false],
  ])('mixes the accent %s into text readable on every surface of the look (dark %s), no further than needed', (accent, isDark) => {
    const text = accentText(accent, isDark);
    const surfaces = (isDark ? DARK_SURFACES : LIGHT_SURFACES).map((s) => parseHex(s)!);
    for (const surface of surfaces) expect(contrast(parseHex(text)!, surface)).toBeGreaterThanOrEqual(4.5);
    // One step less mixing falls short on some surface, unless the accent needed none.
    const rgb = parseHex(accent)!;
    const got = parseHex(text)!;
    const target = isDark ? 255 : 0;
    const steps = Math.round((Math.abs(got[0] - rgb[0]) + Math.abs(got[1] - rgb[1]) + Math.abs(got[2] - rgb[2])) / (Math.abs(target - rgb[0]) + Math.abs(target - rgb[1]) + Math.abs(target - rgb[2]) || 1) * 50);
    if (steps > 0) {
      const less = rgb.map((v) => Math.round(v + (target - v) * ((steps - 1) * 2) / 100)) as [number, number, number];
      expect(surfaces.some((surface) => contrast(less, surface) < 4.5)).toBe(true);
    }
  });

  it('keeps the hue of the accent it makes readable', () => {
    const [r, g, b] = parseHex(accentText('#7c5cff', true))!;
    expect(b).toBeGreaterThan(r);
    expect(b).toBeGreaterThan(g);
    expect(accentText('not a colour', true)).toBe('#ffffff');
  });
});
