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
// The engine draws nothing before the load event, which waits for this script: so the script only sets up, and
// the first calls and the mount wait for the page's first frame to begin (the entry page has already asked for
// the lock and the state). The calls go out before the mount, so their answers find it done rather than wait
// for it; the mount's own call to boot then finds it running.
if (target) {
  afterFirstFrame(() => {
    void boot();
    mount(App, { target });
  });
}
