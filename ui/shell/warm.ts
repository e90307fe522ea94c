import { isPanelName, type Panels } from './panels';

// Pointing at or tabbing to anything that opens a panel (marked data-warm="<panel>") fetches that panel's code
// early, so it is usually there by the time the click lands.
export function installPanelWarming(root: Document, target: Panels): void {
  const onEvent = (event: Event) => {
    const element = event.target instanceof Element ? event.target.closest<HTMLElement>('[data-warm]') : null;
    const name = element?.dataset.warm;
    if (isPanelName(name)) target.warm(name);
  };
  root.addEventListener('pointerover', onEvent, { passive: true });
  root.addEventListener('focusin', onEvent);
}
