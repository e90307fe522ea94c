import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterFirstFrame, FIRST_FRAME_WAIT_MS, type FramePage } from './firstFrame';

// A page whose frames and visibility the test moves by hand; the timers are vitest's.
function fakePage(hidden: boolean) {
  const frames: Array<() => void> = [];
  const listeners = new Set<() => void>();
  const page: FramePage & { hidden: boolean } = {
    hidden,
    addEventListener: (_type, listener) => listeners.add(listener),
    removeEventListener: (_type, listener) => listeners.delete(listener),
    requestAnimationFrame: (callback) => frames.push(callback),
  };
  return {
    page,
    frame: () => frames.splice(0).forEach((callback) => callback()),
    changeVisibility: () => {
      page.hidden = !page.hidden;
      [...listeners].forEach((listener) => listener());
    },
    listeners,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the chrome built after the first frame has begun', () => {
  it('waits for the frame and then for the task after it', () => {
    const fake = fakePage(false);
    const start = vi.fn();
    afterFirstFrame(start, fake.page);
    vi.advanceTimersByTime(0);
    expect(start).not.toHaveBeenCalled();
    fake.frame();
    expect(start).not.toHaveBeenCalled(); // not inside the frame's own callback, before it is drawn
    vi.advanceTimersByTime(0);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a hidden page, at once', true, () => undefined],
    ['a page hidden before its frame', false, (fake: ReturnType<typeof fakePage>) => fake.changeVisibility()],
    ['a page whose frame is late', false, () => vi.advanceTimersByTime(FIRST_FRAME_WAIT_MS)],
  ])('starts %s', (_case, hidden, happen) => {
    const fake = fakePage(hidden);
    const start = vi.fn();
    afterFirstFrame(start, fake.page);
    happen(fake);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('starts once whatever comes after, and listens no more', () => {
    const fake = fakePage(false);
    const start = vi.fn();
    afterFirstFrame(start, fake.page);
    fake.frame();
    vi.advanceTimersByTime(0);
    fake.changeVisibility();
    vi.advanceTimersByTime(FIRST_FRAME_WAIT_MS * 2);
    expect(start).toHaveBeenCalledTimes(1);
    expect(fake.listeners.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
