// The one-time tip after the first service was added: shown once that service is ready and no toast is up.
import { app, sessionState, ui } from './stores.svelte';
import { readStored, STORAGE_KEYS, writeStored } from './storage';
import { t } from './text';
import { showToast } from './toasts';
import { paletteKeyText } from './keys';

export function armFirstTip(id: string): void {
  if (readStored(STORAGE_KEYS.firstHint) === '1') return;
  sessionState.hint = id;
}

// Called whenever the runtime records or the toast change.
export function checkFirstTip(): void {
  const id = sessionState.hint;
  if (!id || ui.toast) return;
  if (app.runtime[id]?.status !== 'ready') return;
  sessionState.hint = '';
  if (readStored(STORAGE_KEYS.firstHint) === '1') return;
  showToast(t('toast.firstHint', { key: paletteKeyText(app.s?.settings) }), false, null, true);
  writeStored(STORAGE_KEYS.firstHint, '1');
}
