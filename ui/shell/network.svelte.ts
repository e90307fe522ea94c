// Whether the system says the network is there; the card's texts follow it.
export const network = $state({ online: typeof navigator === 'undefined' ? true : navigator.onLine !== false });

let watching = false;

export function watchNetwork(): void {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  window.addEventListener('online', () => (network.online = true));
  window.addEventListener('offline', () => (network.online = false));
}
