import './app.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { boot } from './boot';
import { panels } from './panels';
import { applyStoredTheme } from './theme';
import { installPanelWarming } from './warm';

applyStoredTheme(document.documentElement);
installPanelWarming(document, panels);

const target = document.getElementById('app');
// The first calls go out before the mount, so their answers find it done rather than wait for it; the mount's
// own call to boot then finds it running.
if (target) {
  void boot();
  mount(App, { target });
}
