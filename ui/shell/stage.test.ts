import { describe, expect, it } from 'vitest';
import { blurPixels } from './blur';
import {
  backdrop,
  backdropRgb,
  clampSidebarWidth,
  covered,
  effectiveWidth,
  isNarrow,
  largestWidth,
  layoutRect,
  scaleRect,
  sidebarInset,
  sidebarMode,
  toastHole,
  toastMode,
  widthForDrag,
  widthForKey,
  type StageFacts,
} from './stage';

describe('sidebar geometry', () => {
  it.each([
    [639, 'expanded', 'compact', 64, true],
    [640, 'expanded', 'expanded', 232, false],
    [640, 'compact', 'compact', 64, false],
    [0, 'expanded', 'expanded', 232, false],
    [0, 'compact', 'compact', 64, false],
  ])('window %i with the setting %s: %s, left %i, narrow %s', (width, setting, mode, left, narrow) => {
    const m = sidebarMode(width, setting);
    expect(m).toBe(mode);
    expect(sidebarInset(m, effectiveWidth(width, undefined, null))).toBe(left);
    expect(isNarrow(width)).toBe(narrow);
  });

  it.each([
    [900, 360],
    [700, 292],
    [500, 200],
    [0, 360],
  ])('window %i: largest width %i', (width, largest) => {
    expect(largestWidth(width)).toBe(largest);
  });

  it.each([
    [150, 200],
    [400, 360],
    [undefined, 232],
    ['300', 232],
    [Number.NaN, 232],
    [250.6, 251],
  ])('stored %s reads as %i', (stored, width) => {
    expect(clampSidebarWidth(stored)).toBe(width);
  });

  it.each([
    // window, stored, dragged, effective
    [700, 360, null, 292],
    [1280, 300, null, 300],
    [1280, 300, 340, 340],
    [700, 232, 340, 292],
  ])('window %i, stored %s, dragged %s: %i wide', (width, stored, dragged, effective) => {
    expect(effectiveWidth(width, stored, dragged)).toBe(effective);
  });
});

describe('the resizer', () => {
  it.each([
    // key, stored, window, new width
    ['ArrowRight', 232, 1280, 248],
    ['ArrowLeft', 232, 1280, 216],
    ['ArrowLeft', 208, 1280, 200],
    ['ArrowRight', 356, 1280, 360],
    ['ArrowRight', 360, 700, 292],
    ['ArrowLeft', 360, 700, 276],
    ['Home', 300, 1280, 200],
    ['End', 232, 1280, 360],
    ['End', 232, 700, 292],
    ['Enter', 232, 1280, null],
  ])('%s from %i in a window of %i: %s', (key, stored, width, next) => {
    expect(widthForKey(key, stored, width)).toBe(next);
  });

  it.each([
    // start inset, moved, window, result
    [232, 40.4, 1280, 272],
    [232, -40, 1280, 200],
    [232, -72, 1280, 160],
    [232, -73, 1280, 'compact'],
    [232, 300, 700, 292],
  ])('a drag from %i by %d in a window of %i: %s', (start, moved, width, result) => {
    // 160 itself still drags: the width is then rounded up into the allowed range.
    const expected = result === 160 ? 200 : result;
    expect(widthForDrag(start, moved, width)).toBe(expected);
  });
});

describe('the stage rect', () => {
  const plain = { inset: 232, toastMode: null, toastHeight: 0, findShown: false, findHeight: 0 } as const;

  it.each([
    ['no toast', plain, { left: 232, right: 8, top: 8, bottom: 8, radius: 8 }],
    ['a strip toast and the find bar', { ...plain, toastMode: 'strip', toastHeight: 40.2, findShown: true, findHeight: 36 }, { top: 101 }],
    ['a strip toast', { ...plain, toastMode: 'strip', toastHeight: 40 }, { top: 56 }],
    ['a cut toast', { ...plain, toastMode: 'cut', toastHeight: 40 }, { top: 8 }],
    ['a floating toast', { ...plain, toastMode: 'float', toastHeight: 40 }, { top: 8 }],
    ['the find bar, compact', { ...plain, inset: 64, findShown: true, findHeight: 35.5 }, { left: 64, top: 52 }],
  ] as const)('%s', (_, input, expected) => {
    expect(layoutRect(input)).toMatchObject(expected);
  });

  it('scales every number, the hole too', () => {
    expect(scaleRect(layoutRect(plain), 1.25)).toEqual({ left: 290, right: 10, top: 10, bottom: 10, radius: 10 });
    expect(scaleRect({ ...layoutRect(plain), hole: [900, 16, 320, 40] }, 1.5).hole).toEqual([1350, 24, 480, 60]);
  });

  it.each([
    ['a known toast', 1280, { width: 320, height: 44, right: 8 }, [1280 - 8 - 8 - 320, 16, 320, 44]],
    ['no toast box', 1280, null, undefined],
    ['an unknown window width', 0, { width: 320, height: 44, right: 8 }, undefined],
    ['a right offset that is not a number', 1280, { width: 320, height: 44, right: Number.NaN }, undefined],
  ] as const)('the hole with %s', (_, width, box, hole) => {
    expect(toastHole(layoutRect(plain), width, box)).toEqual(hole);
  });
});

describe('covering the page and the toast modes', () => {
  // A page on screen beside the chrome, ready, with nothing over it.
  const onScreen: StageFacts = {
    inApp: true,
    locked: false,
    serviceView: true,
    hasServices: true,
    anyVisible: true,
    anyEnabledVisible: true,
    peeked: false,
    cardEnabled: true,
    cardReady: true,
    palette: false,
    wsMenu: false,
    compact: false,
    mediaAsk: false,
    importShown: false,
    findShown: false,
    cutOut: true,
  };

  it.each([
    // change, covered, backdrop, toast mode
    ['nothing', {}, false, false, 'cut'],
    ['locked', { locked: true }, true, false, 'float'],
    ['another view in front', { serviceView: false }, true, false, 'float'],
    ['the palette', { palette: true }, true, true, 'strip'],
    ['services but none visible', { anyVisible: false, anyEnabledVisible: false }, true, false, 'float'],
    ['no services at all', { hasServices: false, anyVisible: false, anyEnabledVisible: false, cardEnabled: false }, false, false, 'float'],
    ['a peeked service', { peeked: true }, true, false, 'float'],
    ['the workspace menu, expanded', { wsMenu: true }, false, false, 'cut'],
    ['the workspace menu, compact', { wsMenu: true, compact: true }, true, true, 'strip'],
    ['a permission ask', { mediaAsk: true }, true, true, 'strip'],
    ['an import question', { importShown: true }, true, false, 'strip'],
    ['the page still loading', { cardReady: false }, false, false, 'strip'],
    ['the find bar', { findShown: true }, false, false, 'strip'],
    ['a core that cannot cut', { cutOut: false }, false, false, 'strip'],
    ['a disabled card service', { cardEnabled: false }, false, false, 'float'],
    ['the palette over a disabled card', { palette: true, cardEnabled: false }, true, false, 'float'],
    ['outside the program', { inApp: false }, false, false, 'float'],
  ] as const)('%s', (_, change, isCovered, wantsBackdrop, mode) => {
    const f = { ...onScreen, ...change };
    expect(covered(f)).toBe(isCovered);
    expect(backdrop(f)).toBe(wantsBackdrop);
    expect(toastMode(f)).toBe(mode);
  });
});

describe('the backdrop colour', () => {
  it.each([
    ['rgb(236, 236, 241)', [236, 236, 241]],
    ['rgba(23.4, 23.6, 28, 0.5)', [23, 24, 28]],
    ['rgb(300 12 0)', [255, 12, 0]],
    ['transparent', null],
  ])('%s', (colour, rgb) => {
    expect(backdropRgb(colour)).toEqual(rgb);
  });
});

describe('blurring the snapshot', () => {
  function picture(width: number, height: number, at: (x: number, y: number) => number[]): Uint8ClampedArray {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.set(at(x, y), (y * width + x) * 4);
    return data;
  }

  it('leaves a flat picture as it is, made opaque', () => {
    const out = blurPixels(picture(5, 3, () => [10, 20, 30, 7]), 5, 3);
    expect(Array.from(out.slice(0, 8))).toEqual([10, 20, 30, 255, 10, 20, 30, 255]);
  });

  // One bright pixel in the middle of 30 black ones, along a row and along a column. Three 9-tap passes make
  // each output the share of the 729 tap triples whose offsets add up to the distance: 61/729 at the centre
  // (21 of 255), 3/729 eleven pixels away (1) and 1/729 twelve away (0.35, rounded to 0).
  it.each([
    ['a row', 30, 1],
    ['a column', 1, 30],
  ])('spreads one bright pixel along %s', (_, width, height) => {
    const out = blurPixels(picture(width, height, (x, y) => [0, x + y === 15 ? 255 : 0, 0, 255]), width, height);
    const greens = Array.from({ length: 30 }, (_, i) => out[i * 4 + 1]);
    expect(greens[15]).toBe(21);
    expect([greens[4], greens[26]]).toEqual([1, 1]);
    expect([greens[3], greens[27]]).toEqual([0, 0]);
    expect(greens.slice(1, 15).reverse()).toEqual(greens.slice(16));
    expect(out[15 * 4]).toBe(0);
  });

  it('reads beyond the edge as the edge pixel', () => {
    // Counted five times in the first pass, a bright edge pixel stays far brighter than one in the middle.
    const out = blurPixels(picture(30, 1, (x) => [x === 0 ? 255 : 0, 0, 0, 255]), 30, 1);
    expect(out[0]).toBeGreaterThan(80);
    expect(out[12 * 4]).toBe(0);
  });
});
