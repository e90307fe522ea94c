import './app.css';
import { mount } from 'svelte';
import App from './App.svelte';
import * as actions from './actions';
import { boot } from './boot';
import { afterFirstFrame } from './firstFrame';
import { panels, providePanels } from './panels';
import { previewReach } from './previewReach';
import { applyStoredTheme } from './theme';
import { openView } from './views';
import { installPanelWarming } from './warm';

providePanels({
  settings: () => import('../views/Settings.svelte'),
  add: () => import('../views/AddService.svelte'),
  details: () => import('../views/ServiceDetails.svelte'),
  downloads: () => import('../views/Downloads.svelte'),
});
Object.assign(previewReach, { openView, actions });

applyStoredTheme(document.documentElement);
installPanelWarming(document, panels);

const target = document.getElementById('app');
// The first calls go out before the mount, so their answers find it done rather than wait for it; the mount's
// own call to boot then finds it running. The mount waits for the page's first frame to begin.
if (target) {
  void boot();
  afterFirstFrame(() => mount(App, { target }));
}
