
// The dark-pages switch inverts pages with a stylesheet; a page that already paints a dark theme is left alone,
// and the program hears of each change for the service's setting.
if (FRAME === 0) {
  const darkQuery = media('(prefers-color-scheme: dark)');
  const RGB = /^rgba?\(/;
  const SPLIT = /[\s,/]+/;
  const DARK_WORD = /(?:^|\s)dark(?:\s|$)/;
  const THEME_ATTRIBUTES = ['class', 'style', 'data-theme', 'data-mode', 'data-color-mode', 'data-bs-theme', 'color-scheme'];
  let darkTold;
  let darkTimer = 0;
  let darkCanvas = null;
  let darkWatch = null;
  const colourOf = (node) => {
    const text = getComputedStyle(node).backgroundColor;
    if (test(RGB, text)) {
      const inner = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
      const numbers = inner.split(SPLIT).filter((part) => part !== '').map(Number);
      return [numbers[0], numbers[1], numbers[2], numbers.length > 3 ? numbers[3] : 1];
    }
    // Other colour forms (lab, oklch and the like) are painted and read back.
    try {
      if (!darkCanvas) {
        darkCanvas = document.createElement('canvas');
        darkCanvas.width = 1;
        darkCanvas.height = 1;
      }
      const context = darkCanvas.getContext('2d', { willReadFrequently: true });
      context.clearRect(0, 0, 1, 1);
      context.fillStyle = text;
      context.fillRect(0, 0, 1, 1);
      const data = context.getImageData(0, 0, 1, 1).data;
      return [data[0], data[1], data[2], data[3] / 255];
    } catch (error) {
      return null;
    }
  };
  const darkTell = (on) => {
    if (on === darkTold) return;
    darkTold = on;
    send({ kind: 'ownDark', on });
  };
  const darkCheck = () => {
    darkTimer = 0;
    try {
      const root = document.documentElement;
      const body = document.body;
      if (!root || !body) return;
      if (!darkWatch) {
        darkWatch = new MutationObserver(darkLater);
        darkWatch.observe(root, { attributes: true, attributeFilter: THEME_ATTRIBUTES });
        darkWatch.observe(body, { attributes: true, attributeFilter: THEME_ATTRIBUTES });
      }
      const style = getComputedStyle(root);
      // The stylesheet defines the property only under the dark preference.
      const active = darkQuery.matches && apply(trimOf, style.getPropertyValue('--ombrix-dark'), []) !== '';
      if (!active) {
        root.removeAttribute('data-ombrix-own');
        if (darkTold === true) darkTell(false);
        return;
      }
      // The attribute holds the inversion off, so that the page's own colours are sampled.
      root.setAttribute('data-ombrix-own', '');
      const layers = [];
      const area = window.innerWidth * window.innerHeight;
      let current = body;
      for (let step = 0; step < 6; step += 1) {
        let largest = null;
        let largestArea = 0;
        const children = current.children;
        for (let i = 0; i < children.length; i += 1) {
          const box = children[i].getBoundingClientRect();
          if (box.width * box.height > largestArea) {
            largest = children[i];
            largestArea = box.width * box.height;
          }
        }
        if (!largest || largestArea < area / 2) break;
        layers.unshift(colourOf(largest));
        current = largest;
      }
      layers.push(colourOf(body), colourOf(root));
      // Under the dark preference, "light dark" paints a dark canvas too.
      const dark = ombrixOwnDark(layers, test(DARK_WORD, toText(style.colorScheme)));
      if (!dark) root.removeAttribute('data-ombrix-own');
      darkTell(dark);
    } catch (error) {
      // the page's own styles
    }
  };
  function darkLater() {
    if (!darkTimer) darkTimer = after(300, darkCheck);
  }
  for (const name of ['pushState', 'replaceState']) {
    const original = History.prototype[name];
    if (typeof original !== 'function') continue;
    define(History.prototype, name, {
      value: {
        [name](...args) {
          darkLater();
          return apply(original, this, args);
        },
      }[name],
      writable: true, enumerable: true, configurable: true,
    });
  }
  for (const type of ['popstate', 'hashchange', 'load']) window.addEventListener(type, darkLater);
  window.addEventListener('load', () => after(1500, darkLater), { once: true });
  try {
    darkQuery.addEventListener('change', darkLater);
  } catch (error) {
    // an engine without the listener form
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', darkCheck, { once: true });
  else darkCheck();
}
