// When the lock screen may start Windows Hello on its own.
export interface HelloFacts {
  available: boolean;
  triedThisShowing: boolean;
  focused: boolean;
  visible: boolean;
  byHand: boolean; // the lock was made by hand
  stateLoaded: boolean;
  awayThisShowing: boolean; // the window lost focus or was hidden since the lock screen came up
}

// Someone who just locked by hand is still at the desk: Hello waits until they have been away.
export function helloOnItsOwn(f: HelloFacts): boolean {
  if (!f.available || f.triedThisShowing || !f.focused || !f.visible) return false;
  return !f.byHand || !f.stateLoaded || f.awayThisShowing;
}
