// The window calls of a panel's header: it drags the window like a title bar does.
import { invokeCommand } from '../../shell/api';

const CONTROLS = 'button, a, input, select, textarea, [role="button"], [data-no-drag]';

// A press on the header moves the window; the second press of a double click maximises it instead. Both come
// from the press itself: once a move has started, the window system keeps the pointer and the page would
// never see a double click.
export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest(CONTROLS)) return;
  const name = event.detail === 2 ? 'window|toggle_maximize' : event.detail === 1 ? 'window|start_dragging' : '';
  if (name) invokeCommand(name, {}).catch(() => undefined);
}

// The element that had the focus before the panel opened, if it is still on the page; else, as when the panel
// came from the palette, the sidebar's focusable item (or its add row).
export function focusTarget(opener: Element | null): HTMLElement | null {
  if (opener instanceof HTMLElement && opener.isConnected && opener !== document.body) return opener;
  return document.querySelector<HTMLElement>('aside.sidebar .service[tabindex="0"], aside.sidebar .add-row');
}

