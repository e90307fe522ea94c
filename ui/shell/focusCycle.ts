import { cycle } from './prompt';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), a[href], [tabindex="0"]';

// Tab and Shift+Tab go round the controls of `root` instead of leaving it (dialogs and the inline forms).
export function cycleTab(root: HTMLElement | undefined, event: KeyboardEvent): void {
  if (!root || event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
  const items = [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.getClientRects().length > 0);
  if (items.length === 0) return;
  event.preventDefault();
  const at = items.indexOf(document.activeElement as HTMLElement);
  items[cycle(at, items.length, event.shiftKey)]?.focus();
}

// Where the focus goes back to when a dialog closes: the element that had it, while it is still on the page.
export function keepOpener(): () => void {
  const opener = typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null);
  return () => {
    const active = document.activeElement;
    const lost = !active || active === document.body || !active.isConnected;
    if (opener && opener.isConnected && (lost || active?.closest('[data-dialog]'))) opener.focus({ preventScroll: true });
  };
}

// Keys handled on a container (a form, a group of buttons): the handler sees every key pressed inside it.
export function keys(node: HTMLElement, handler: (event: KeyboardEvent) => void) {
  let current = handler;
  const listen = (event: KeyboardEvent) => current(event);
  node.addEventListener('keydown', listen);
  return {
    update(next: (event: KeyboardEvent) => void) {
      current = next;
    },
    destroy() {
      node.removeEventListener('keydown', listen);
    },
  };
}
