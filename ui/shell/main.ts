import './app.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { panels } from './panels';
import { applyStoredTheme } from './theme';
import { installPanelWarming } from './warm';

applyStoredTheme(document.documentElement);
installPanelWarming(document, panels);

const target = document.getElementById('app');
if (target) mount(App, { target });
