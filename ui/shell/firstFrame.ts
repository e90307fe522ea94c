// The window's first frame costs the engine much of its start (its drawing set up, its first picture sent). The
// chrome lets that begin on the empty page and builds itself while it runs, rather than hold it until the
// chrome is built. A hidden page draws no frames, so it waits for none; nor does a page whose frames are late.

export const FIRST_FRAME_WAIT_MS = 250;

// The page's visibility and frames; its timers are the global ones.
export interface FramePage {
  readonly hidden: boolean;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
  requestAnimationFrame(callback: () => void): unknown;
}

function realPage(): FramePage {
  return {
    get hidden() {
      return document.hidden;
    },
    addEventListener: (type, listener) => document.addEventListener(type, listener),
    removeEventListener: (type, listener) => document.removeEventListener(type, listener),
    requestAnimationFrame: (callback) => requestAnimationFrame(callback),
  };
}

// Runs `start` once: in the task after the page's next frame has begun, at once on a hidden page, as the page
// is hidden or shown, or after FIRST_FRAME_WAIT_MS, whichever comes first.
export function afterFirstFrame(start: () => void, page: FramePage = realPage()): void {
  let started = false;
  let late: ReturnType<typeof setTimeout> | undefined;
  const once = () => {
    if (started) return;
    started = true;
    clearTimeout(late);
    page.removeEventListener('visibilitychange', once);
    start();
  };
  if (page.hidden) {
    once();
    return;
  }
  late = setTimeout(once, FIRST_FRAME_WAIT_MS);
  page.addEventListener('visibilitychange', once);
  // The frame's own callback runs before it is drawn: the chrome is built in the task after it.
  page.requestAnimationFrame(() => setTimeout(once, 0));
}
