// Bringing one settings row into view: scrolled to, marked for a moment, kept in view while content above it
// still loads, and optionally given the focus on its first usable control.

export const FOUND_MS = 1200;
export const FOLLOW_MS = 3000;

const USABLE = [
  '[role="switch"]:not(:disabled)',
  '[role="radio"][aria-checked="true"]:not(:disabled)',
  'input:not(:disabled):not([type="hidden"])',
  'select:not(:disabled)',
  'button:not(:disabled):not(.info)',
].join(', ');

export function rowElement(root: ParentNode, key: string): HTMLElement | null {
  const find = (k: string) => root.querySelector<HTMLElement>(`[data-setting="${CSS.escape(k)}"]`);
  return find(key) ?? (key === 'quiet-hours' ? find('dnd') : null);
}

// The row's first control a person can use, in document order.
export function firstUsable(row: HTMLElement): HTMLElement | null {
  return row.querySelector<HTMLElement>(USABLE);
}

function followsHeading(row: HTMLElement): boolean {
  const before = row.previousElementSibling;
  return !!before && /^H[1-6]$/.test(before.tagName);
}

let stopLast: (() => void) | null = null;

export function revealRow(root: ParentNode, key: string, focus: boolean): boolean {
  const row = rowElement(root, key);
  if (!row) return false;
  stopLast?.();
  const reduced = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
  const block: ScrollLogicalPosition = followsHeading(row) ? 'start' : 'center';
  row.scrollIntoView({ block, behavior: reduced ? 'auto' : 'smooth' });
  row.classList.add('found');
  const unmark = setTimeout(() => row.classList.remove('found'), FOUND_MS);
  // Content that loads late above the row pushes it away; it is scrolled back for a while.
  const scroller = row.closest('.scroll');
  const content = scroller?.firstElementChild;
  let observer: ResizeObserver | null = null;
  if (content && typeof ResizeObserver === 'function') {
    let first = true;
    observer = new ResizeObserver(() => {
      if (first) {
        first = false;
        return;
      }
      row.scrollIntoView({ block, behavior: 'auto' });
    });
    observer.observe(content);
  }
  const stopFollow = setTimeout(() => observer?.disconnect(), FOLLOW_MS);
  stopLast = () => {
    clearTimeout(stopFollow);
    clearTimeout(unmark);
    observer?.disconnect();
    row.classList.remove('found');
  };
  if (focus) firstUsable(row)?.focus({ preventScroll: true });
  return true;
}
