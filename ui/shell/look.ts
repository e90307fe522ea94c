import { accentHover, accentText, adjustSystemAccent, readableAccent, textOn } from './colour';
import { systemLook } from './stores.svelte';
import { STORAGE_KEYS, writeStored } from './storage';
import type { Settings } from './types';

export const DEFAULT_ACCENT = '#7c5cff';

function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}

function chosenTheme(settings: Settings | undefined): 'light' | 'dark' | '' {
  return settings?.theme === 'light' || settings?.theme === 'dark' ? settings.theme : '';
}

export function isDark(settings: Settings | undefined): boolean {
  const theme = chosenTheme(settings);
  return theme === 'dark' || (theme === '' && systemPrefersDark());
}

// Theme, accent and the root attributes the stylesheet reads. Custom properties are set through the CSS
// object model, which the page's policy allows (unlike style attributes).
export function applyLook(settings: Settings | undefined, platform: string | undefined, root = document.documentElement): void {
  const theme = chosenTheme(settings);
  const previous = root.dataset.theme ?? '';
  if (theme) root.dataset.theme = theme;
  else delete root.dataset.theme;
  if (previous !== theme) {
    // Colour transitions would otherwise animate the whole page across the switch.
    root.classList.add('theme-switching');
    requestAnimationFrame(() => requestAnimationFrame(() => root.classList.remove('theme-switching')));
  }
  if (settings) writeStored(STORAGE_KEYS.theme, theme);

  const dark = isDark(settings);
  const accent =
    settings?.systemAccent && systemLook.accent
      ? adjustSystemAccent(systemLook.accent, dark)
      : readableAccent(typeof settings?.accent === 'string' ? settings.accent : DEFAULT_ACCENT);
  const foreground = textOn(accent);
  root.style.setProperty('--accent', accent);
  root.style.setProperty('--accent-fg', foreground);
  root.style.setProperty('--accent-hover', accentHover(accent, foreground));
  root.style.setProperty('--accent-text', accentText(accent, dark));

  if (platform) root.dataset.platform = platform;
  else delete root.dataset.platform;
  if (systemLook.contrast) root.dataset.contrast = 'more';
  else delete root.dataset.contrast;
}

// The pointer mark (focus rings only for keyboard use) and the page's own context menu rule.
export function installPageBehaviour(root = document.documentElement): void {
  window.addEventListener('pointerdown', () => (root.dataset.pointer = ''), { capture: true, passive: true });
  window.addEventListener('keydown', () => delete root.dataset.pointer, { capture: true });
  window.addEventListener('blur', () => delete root.dataset.pointer);
  window.addEventListener('contextmenu', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const editable = target?.closest('input, textarea, [contenteditable]:not([contenteditable="false"])');
    if (!editable) event.preventDefault();
  });
}
