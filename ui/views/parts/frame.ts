// The window calls of a panel's header: it drags the window like a title bar does.
import { invokeCommand } from '../../shell/api';

export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0 || event.detail > 1) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest('button, a, input, select, textarea, [role="button"], [data-no-drag]')) return;
  invokeCommand('window|start_dragging', {}).catch(() => undefined);
}

export function toggleMaximize(event: MouseEvent): void {
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest('button, a, input, select, textarea, [role="button"], [data-no-drag]')) return;
  invokeCommand('window|toggle_maximize', {}).catch(() => undefined);
}

// The element that had the focus before the panel opened, if it is still on the page.
export function focusTarget(opener: Element | null): HTMLElement | null {
  return opener instanceof HTMLElement && opener.isConnected ? opener : null;
}

