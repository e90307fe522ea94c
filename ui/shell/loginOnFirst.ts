// "Start Ombrix when I sign in" on the welcome screen takes effect once the first services exist.
import { api } from './api';
import { refreshState } from './client';
import { app, ui } from './stores.svelte';
import { t } from './text';
import { ANNOUNCE_DELAY_MS, announce } from './toasts';

export async function applyLoginOnFirst(): Promise<void> {
  const state = app.s;
  if (!ui.loginOnFirst || !state || state.services.length === 0) return;
  ui.loginOnFirst = false;
  try {
    await api.updateSettings(JSON.parse(JSON.stringify({ ...state.settings, launchAtLogin: true })));
    // After the "Added" line of the add that got here has been said, which this would otherwise cut off.
    setTimeout(() => announce(t('welcome.loginOn')), ANNOUNCE_DELAY_MS * 2);
  } catch {
    // The switch stays off; Settings shows it so.
  }
  await refreshState().catch(() => undefined);
}
