import { describe, expect, it } from 'vitest';
import { uiZoomStep } from './shortcuts';

describe('interface size steps', () => {
  it.each([
    [1, 1, 1.1],
    [1, -1, 0.9],
    [1.25, 1, 1.5],
    [1.5, 1, 1.5],
    [0.9, -1, 0.9],
    [1.3, 1, 1.1],
    [1.3, -1, 0.9],
    [undefined, 1, 1.1],
    ['1.1', -1, 0.9],
  ] as const)('from %s by %d → %d', (current, dir, next) => {
    expect(uiZoomStep(current, dir)).toBe(next);
  });
});
