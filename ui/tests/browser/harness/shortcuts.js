// Mounts the shortcuts section on its own page of the Vite dev server, over the preview mock, for the
// editor's browser tests: the Settings panel around it belongs to another part of the chrome.
import { mount } from 'svelte';
import '../../../shell/app.css';
import ShortcutsSection from '../../../views/settings/ShortcutsSection.svelte';
import { refreshState } from '../../../shell/client';
import { host } from '../../../shell/host';

export async function start(seed) {
  await host();
  const mock = window.__ombrixMock;
  mock.state.services = seed.services ?? [];
  Object.assign(mock.state.settings, seed.settings ?? {});
  if (seed.menuPick !== undefined) mock.override('menu|popup', () => seed.menuPick);
  await refreshState();
  const target = document.createElement('main');
  document.body.append(target);
  mount(ShortcutsSection, { target });
}
