import { describe, expect, it } from 'vitest';
import { currentSection } from './sectionTrack';
import { stepOption } from './segmented';

describe('the current section of a scrolling panel', () => {
  const boxes = (tops: number[]) => tops.map((top, i) => ({ id: `s${i}`, top }));
  const view = (scrollTop: number) => ({ scrollTop, scrollHeight: 3000, clientHeight: 500 });
  it.each([
    ['at the very top: the first', boxes([0, 400, 900]), view(0), 's0'],
    ['the last one in the band from 44 px to 60%', boxes([-300, 60, 250]), view(300), 's2'],
    ['below the band only: the last above it', boxes([-300, -20, 400]), view(300), 's1'],
    ['at the very bottom: the last', boxes([-900, -400, -100]), { scrollTop: 2499, scrollHeight: 3000, clientHeight: 500 }, 's2'],
  ])('%s', (_name, b, v, expected) => {
    expect(currentSection(b, v)).toBe(expected);
  });

  it('none without sections', () => {
    expect(currentSection([], view(0))).toBeNull();
  });
});

describe('arrow keys in a segmented control', () => {
  it.each([
    [3, 0, 'ArrowRight', 1],
    [3, 2, 'ArrowDown', 0],
    [3, 0, 'ArrowLeft', 2],
    [3, 1, 'ArrowUp', 0],
    [3, -1, 'ArrowRight', 1],
    [3, 1, 'Home', null],
    [0, 0, 'ArrowRight', null],
  ])('%i options, at %i, %s → %j', (count, at, key, expected) => {
    expect(stepOption(count, at, key)).toBe(expected);
  });
});
