
// The floating toolbar lives inside the page, because the page's native view paints over the program's own
// window. Closed shadow roots, constructed stylesheets and DOM calls only: pages with Trusted Types or a strict
// policy refuse markup strings and style elements. No timer runs while it is idle.
const PILL_EDGE = 110;
const PILL_KEYS = ['back', 'fwd', 'reload', 'home', 'zoom', 'downloads', 'browser'];
const PILL_LABELS = {
  back: 'Back', fwd: 'Forward', reload: 'Reload', home: 'Home', zoom: 'Reset zoom', downloads: 'Downloads',
  browser: 'Open in browser', nav: 'Page navigation',
};
const PILL_ICONS = {
  back: ['m12 19-7-7 7-7', 'M19 12H5'],
  fwd: ['M5 12h14', 'm12 5 7 7-7 7'],
  reload: ['M21 12a9 9 0 1 1-9-9c2.52 0 4.93 1 6.74 2.74L21 8', 'M21 3v5h-5'],
  home: ['M15 21v-8a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v8',
    'M3 10a2 2 0 0 1 .709-1.528l7-6a2 2 0 0 1 2.582 0l7 6A2 2 0 0 1 21 10v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'],
  downloads: ['M12 15V3', 'M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4', 'm7 10 5 5 5-5'],
  browser: ['M15 3h6v6', 'M10 14 21 3', 'M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6'],
};
const PILL_SHORTCUTS = { back: 'mod+[', fwd: 'mod+]', reload: 'mod+r', zoom: 'mod+0' };
const PILL_STATE_KEYS = ['on', 'back', 'fwd', 'zoom', 'away', 'dx', 'nocalls', 't', 'zoomLabel', 'note', 'intro', 'flash'];
const MOTION = `
  --ease-out: cubic-bezier(0.23, 1, 0.32, 1);
  --ease-decel: cubic-bezier(0, 0, 0, 1);
  --ease-layout: cubic-bezier(0.2, 0, 0, 1);
  --drawer: cubic-bezier(.32, .72, 0, 1);
  --fast: 120ms;
  --base: 160ms;
  --enter: 167ms;
  --exit: 100ms;
  --slow: 240ms;
  --press: 0.92;
`;
const FAMILY = 'system-ui, -apple-system, "Segoe UI", sans-serif';
const PILL_CSS = `
:host { color-scheme: light dark; ${MOTION} }
*, *::before, *::after { box-sizing: border-box; }
.scale { position: absolute; left: 0; top: 0; transform-origin: 0 0; }
.zone { position: absolute; left: 0; top: 0; transform: translateX(-50%); width: max(176px, calc(var(--w, 160px) + 44px));
  height: 62px; pointer-events: none; }
.zone.open { pointer-events: auto; }
.hot { position: absolute; top: 0; left: 50%; transform: translateX(-50%); width: 176px; height: 20px; pointer-events: auto; }
.pill { position: absolute; top: 3px; left: 50%; transform: translateX(-50%); width: 44px; height: 4px; overflow: hidden;
  display: flex; flex-direction: row; align-items: center; justify-content: center; border-radius: 18px;
  background-color: rgba(110, 110, 120, .5); color: #1e1e24; box-shadow: 0 0 0 .5px rgba(255, 255, 255, .4);
  font: 500 12px/1 ${FAMILY};
  transition: width 230ms var(--drawer) 70ms, height 230ms var(--drawer) 80ms, transform 230ms var(--drawer) 80ms,
    background-color 120ms var(--ease-out) 190ms, box-shadow 120ms var(--ease-out) 190ms,
    backdrop-filter 0s linear 310ms, -webkit-backdrop-filter 0s linear 310ms; }
.zone.early .pill { transition-delay: 0ms, 0ms, 0ms, 130ms, 130ms, 230ms, 230ms; }
@media (hover: hover) {
  .zone:hover .pill { width: 64px; height: 6px; }
}
.zone.open .pill { width: var(--w, 160px); height: 36px; transform: translate(-50%, 5px);
  background-color: rgba(255, 255, 255, .86); backdrop-filter: blur(14px) saturate(1.5);
  -webkit-backdrop-filter: blur(14px) saturate(1.5);
  box-shadow: 0 0 0 1px rgba(0, 0, 0, .08), 0 6px 20px rgba(0, 0, 0, .14), 0 1px 3px rgba(0, 0, 0, .1);
  transition: height 270ms var(--drawer), width 290ms var(--drawer) 20ms, transform 270ms var(--drawer),
    background-color 120ms var(--ease-out), box-shadow 120ms var(--ease-out); }
.row { display: flex; flex: none; width: max-content; height: 36px; padding: 4px; gap: 2px; align-items: flex-start;
  visibility: hidden; transition: visibility 0s linear 310ms; }
.zone.open .row { visibility: visible; transition-delay: 0s; }
button { all: unset; box-sizing: border-box; flex: none; width: 28px; height: 28px; border-radius: 14px; display: flex;
  align-items: center; justify-content: center; cursor: pointer; color: inherit; font: inherit;
  opacity: 0; transform: translateY(-3px); filter: blur(2px);
  transition: opacity 70ms linear, filter 70ms linear, transform 70ms linear, background-color 120ms var(--ease-out); }
.where { display: flex; flex: none; align-items: center; height: 28px; padding: 0 9px 0 5px; white-space: nowrap;
  cursor: default; user-select: none; -webkit-user-select: none; opacity: 0; transform: translateY(-3px);
  filter: blur(2px); transition: opacity 70ms linear, filter 70ms linear, transform 70ms linear; }
.zone.open button, .zone.open .where { opacity: 1; transform: none; filter: none;
  transition: opacity 110ms var(--ease-layout) calc(50ms + 10ms * var(--i, 0)),
    filter 110ms var(--ease-layout) calc(50ms + 10ms * var(--i, 0)),
    transform 110ms var(--ease-out) calc(50ms + 10ms * var(--i, 0)), background-color 120ms var(--ease-out); }
.zone.open .where { opacity: .7; }
.zone.open button:disabled { opacity: .35; }
button:disabled { cursor: default; }
button:not(:disabled):hover { background-color: rgba(0, 0, 0, .08); }
button:not(:disabled):active { background-color: rgba(0, 0, 0, .15); transform: scale(var(--press)); }
.chip { width: auto; padding: 0 9px; font-variant-numeric: tabular-nums; }
button:focus-visible { outline: 2px solid #4f8cff; outline-offset: -2px; }
svg { width: 16px; height: 16px; stroke: currentColor; stroke-width: 2; stroke-linecap: round; stroke-linejoin: round;
  fill: none; }
[hidden], .off { display: none !important; }
@media (prefers-color-scheme: dark) {
  .pill { background-color: rgba(200, 200, 210, .5); color: #ececf1; box-shadow: 0 0 0 .5px rgba(0, 0, 0, .45); }
  .zone.open .pill { background-color: rgba(30, 30, 36, .8);
    box-shadow: 0 0 0 1px rgba(255, 255, 255, .1), 0 6px 20px rgba(0, 0, 0, .5), 0 1px 3px rgba(0, 0, 0, .4); }
  button:not(:disabled):hover { background-color: rgba(255, 255, 255, .12); }
  button:not(:disabled):active { background-color: rgba(255, 255, 255, .2); }
}
@media (prefers-reduced-motion: reduce) {
  .pill, .zone.open .pill, .zone.early .pill { transition: background-color 120ms linear, box-shadow 120ms linear; }
  .row { transition: visibility 0s linear 120ms; }
  button, .where, .zone.open button, .zone.open .where { transform: none; filter: none; transition: opacity 120ms linear; }
  button:not(:disabled):active { transform: none; }
}
@media (forced-colors: active) {
  .pill, .zone.open .pill { border: 1px solid CanvasText; background-color: Canvas; color: CanvasText;
    backdrop-filter: none; -webkit-backdrop-filter: none; }
  .zone:not(.open) .pill { background-color: CanvasText; }
  button { border: 1px solid transparent; }
  button:not(:disabled):hover { border-color: Highlight; }
  button:focus-visible { outline: 2px solid Highlight; outline-offset: 2px; }
  button:disabled { color: GrayText; }
}
@media print { :host { display: none !important; } }
`;

const SVG_NS = 'http://www.w3.org/2000/svg';
const showPopoverOf = typeof HTMLElement.prototype.showPopover === 'function' ? HTMLElement.prototype.showPopover : null;
const HOST_RULES = [
  ['all', 'initial'], ['display', 'block'], ['position', 'fixed'], ['width', '0'], ['height', '0'], ['margin', '0'],
  ['padding', '0'], ['border', '0'], ['overflow', 'visible'], ['background', 'none'], ['pointer-events', 'none'],
  ['z-index', '2147483647'],
];
const canHost = () => document.documentElement !== null && typeof CSSStyleSheet === 'function' &&
  typeof CSSStyleSheet.prototype.replaceSync === 'function' && typeof Element.prototype.attachShadow === 'function';
const sheets = Object.create(null);
const sheetOf = (name, css) => {
  if (!sheets[name]) {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    sheets[name] = sheet;
  }
  return sheets[name];
};
// A fixed, zero-sized host that the page's own rules cannot move or restyle.
const makeHost = (place, name, css) => {
  const host = document.createElement('div');
  for (const [property, value] of HOST_RULES) host.style.setProperty(property, value, 'important');
  for (const [property, value] of place) host.style.setProperty(property, value, 'important');
  if (showPopoverOf) host.setAttribute('popover', 'manual');
  host.tabIndex = -1;
  const root = host.attachShadow({ mode: 'closed' });
  root.adoptedStyleSheets = [sheetOf(name, css)];
  return { host, root };
};
// Shown as a popover, the host sits in the top layer, above everything the page stacks.
const attachHost = (host) => {
  (document.documentElement || document).appendChild(host);
  if (showPopoverOf) {
    try {
      apply(showPopoverOf, host, []);
    } catch (error) {
      // already shown, or the engine refused: it still sits on top by its z-index
    }
  }
};
const element = (tag, className) => {
  const node = document.createElement(tag);
  if (className) node.className = className;
  return node;
};
// The toolbar's own listeners and observers keep their errors: the page's error handlers never see them.
const quietly = (fn) => function quiet(...args) {
  try {
    apply(fn, undefined, args);
  } catch (error) {
    // the toolbar is the program's
  }
};
const usableText = (value) => typeof value === 'string' && value !== '' && value.length < 200;

const pillState = { on: false, back: false, fwd: false, zoom: 1, away: null, dx: 0 };
let pill = null;
let pillHideTimer = 0;
let pillDwellTimer = 0;
let pillNoteTimer = 0;
let pillEarlyTimer = 0;
let pillRepairTimer = 0;
let pillRepairAt = -Infinity;
let pillOver = false;
let pillSlide = null;

const pillZoom = () => (typeof pillState.zoom === 'number' && isFiniteNumber(pillState.zoom) && pillState.zoom > 0 ? pillState.zoom : 1);
const pillDx = () => (typeof pillState.dx === 'number' && isFiniteNumber(pillState.dx) ? pillState.dx : 0);
const pillLabel = (key) => {
  const labels = pillState.t;
  const label = labels !== null && typeof labels === 'object' ? labels[key] : undefined;
  return usableText(label) ? label : PILL_LABELS[key];
};
// The toolbar's place from the page's left edge, for a page w window pixels wide: the window's middle, or
// PILL_EDGE from the page's own edge, or centred when the page is too narrow for either.
const pillPlace = (w, dx) => Math.max(Math.min(w / 2, PILL_EDGE), Math.min(w / 2 + dx, Math.max(w / 2, w - PILL_EDGE)));
// A classic scrollbar takes layout width, so the middle of the page's window lies half the bar further.
const scrollbarWidth = () => {
  const root = document.documentElement;
  const client = root ? root.clientWidth : 0;
  return client ? Math.max(0, window.innerWidth - client) : 0;
};
const pillLeft = () => {
  const z = pillZoom();
  const d = pillDx() / z;
  const m = PILL_EDGE / z;
  const s = scrollbarWidth();
  if (d === 0 && s === 0) return '50%';
  const mid = s ? `calc(50% + ${s / 2}px)` : '50%';
  const end = s ? `calc(100% + ${s}px)` : '100%';
  return `clamp(min(${mid}, ${m}px), calc(${mid} + ${d}px), max(${mid}, calc(${end} - ${m}px)))`;
};
const hostAttributes = (host) => {
  let text = '';
  const attributes = host.attributes;
  for (let i = 0; i < attributes.length; i += 1) text += (i ? '\n' : '') + attributes[i].name + '=' + attributes[i].value;
  return text;
};
const setPillLeft = (left) => {
  pill.host.style.setProperty('left', left, 'important');
  pill.attributes = hostAttributes(pill.host);
};
const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
const pillOpen = () => pill !== null && pill.zone.classList.contains('open');

const renderPill = () => {
  const r = pill;
  if (!r) return;
  const zoom = pillZoom();
  const percent = Math.round(zoom * 100);
  const b = r.buttons;
  b.back.disabled = pillState.back !== true;
  b.fwd.disabled = pillState.fwd !== true;
  b.zoom.hidden = percent === 100;
  b.zoom.textContent = percent + '%';
  b.browser.hidden = pillState.nocalls !== true;
  for (const key of PILL_KEYS) {
    b[key].title = pillLabel(key);
    b[key].setAttribute('aria-label', pillLabel(key));
  }
  r.row.setAttribute('aria-label', pillLabel('nav'));
  b.zoom.setAttribute('aria-label', usableText(pillState.zoomLabel) ? pillState.zoomLabel : `Zoom ${percent}%, reset`);
  // The page's zoom scales CSS pixels; undoing it inside the closed root keeps the toolbar's size.
  r.scale.style.transform = `scale(${1 / zoom})`;
  const note = usableText(pillState.note) ? pillState.note : '';
  const away = pillState.away !== null && typeof pillState.away === 'object' ? pillState.away : null;
  const awayHost = away && typeof away.host === 'string' ? away.host : '';
  r.where.hidden = note === '' && awayHost === '';
  r.where.textContent = note !== '' ? note : awayHost;
  r.where.title = note !== '' ? '' : (away && typeof away.full === 'string' ? away.full : '');
  if (!pillSlide) setPillLeft(pillLeft());
  r.zone.classList.toggle('off', fullscreenElement() !== null);
  let place = 0;
  const children = r.row.children;
  for (let i = 0; i < children.length; i += 1) {
    if (!children[i].hidden) children[i].style.setProperty('--i', toText(place++));
  }
  const width = r.row.offsetWidth;
  if (width) r.zone.style.setProperty('--w', width + 'px');
  r.scrollbar = scrollbarWidth();
};

const pillHide = () => {
  pillHideTimer = cancel(pillHideTimer);
  if (!pillOpen()) return;
  const zone = pill.zone;
  // Closed before the first button is half faded in: the shell goes back without waiting for the buttons.
  if (now() - pill.openedAt < 72) {
    zone.classList.add('early');
    pillEarlyTimer = cancel(pillEarlyTimer);
    pillEarlyTimer = after(310, () => {
      pillEarlyTimer = 0;
      if (!zone.classList.contains('open')) zone.classList.remove('early');
    });
  }
  zone.classList.remove('open');
};
const pillShow = (ms) => {
  if (!pill) return;
  pillHideTimer = cancel(pillHideTimer);
  if (!pillOpen()) {
    pill.openedAt = now();
    pill.zone.classList.remove('early');
  }
  pill.zone.classList.add('open');
  if (ms) pillHideTimer = after(ms, pillHide);
};

const pillAct = (key) => {
  if (own(PILL_SHORTCUTS, key)) shortcut(PILL_SHORTCUTS[key]);
  else send({ kind: 'pill', action: key });
  if (key === 'downloads' || key === 'browser') {
    pillHide();
    return;
  }
  if (pillOver) pillHideTimer = cancel(pillHideTimer);
  else pillShow(1800);
};
const inside = (box, x, y) => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
// Outside the closed root an event's target is only the host, so the button is found by the click's place.
// Registered before any page script, so that a page's own "click outside" code never swallows these.
const pillClick = quietly((event) => {
  const r = pill;
  if (!r || event.target !== r.host) return;
  event.stopImmediatePropagation();
  if (event.type === 'contextmenu' || event.type === 'mousedown') event.preventDefault();
  if (event.type !== 'click' || !event.isTrusted) return;
  if (!pillOpen()) {
    pillShow(4000);
    return;
  }
  const x = event.clientX;
  const y = event.clientY;
  if (!inside(r.shell.getBoundingClientRect(), x, y)) return;
  for (const key of PILL_KEYS) {
    const button = r.buttons[key];
    if (button.hidden || !inside(button.getBoundingClientRect(), x, y)) continue;
    // Still fading in: the user cannot have aimed at it yet.
    if (Number(getComputedStyle(button).opacity) < 0.5 || button.disabled) return;
    pillAct(key);
    return;
  }
});
const PILL_CLICKS = ['pointerdown', 'mousedown', 'mouseup', 'click', 'dblclick', 'contextmenu'];
const listenPillClicks = () => {
  for (const type of PILL_CLICKS) window.addEventListener(type, pillClick, true);
};
if (FRAME === 0) listenPillClicks();

const pillEnter = quietly((event) => {
  if (!event.isTrusted || event.pointerType !== 'mouse') return;
  pillOver = true;
  pillHideTimer = cancel(pillHideTimer);
  if (!pillOpen() && !pillDwellTimer) {
    pillDwellTimer = after(70, () => {
      pillDwellTimer = 0;
      pillShow(0);
    });
  }
});
const pillLeave = quietly((event) => {
  if (!event.isTrusted || event.pointerType !== 'mouse') return;
  pillOver = false;
  pillDwellTimer = cancel(pillDwellTimer);
  if (pillOpen()) {
    pillHideTimer = cancel(pillHideTimer);
    pillHideTimer = after(350, pillHide);
  }
});
// A page kept for back and forward gets no pointer leave.
const pillPageHide = quietly(() => {
  pillOver = false;
  pillDwellTimer = cancel(pillDwellTimer);
  pillHide();
});
const pillFullscreen = quietly(() => renderPill());
const pillResized = quietly(() => {
  if (pill && !pillSlide && scrollbarWidth() !== pill.scrollbar) renderPill();
});

const teardownPill = (r) => {
  r.mutations.disconnect();
  r.sizes.disconnect();
  r.host.remove();
};
const buildPill = () => {
  if (!canHost()) return null;
  const { host, root } = makeHost([['top', '0'], ['left', '50%']], 'pill', PILL_CSS);
  const scale = element('div', 'scale');
  const zone = element('div', 'zone');
  const hot = element('div', 'hot');
  const shell = element('div', 'pill');
  const row = element('div', 'row');
  row.setAttribute('role', 'toolbar');
  const buttons = Object.create(null);
  for (const key of PILL_KEYS) {
    const button = element('button', key === 'zoom' ? 'chip' : '');
    button.type = 'button';
    button.tabIndex = -1;
    button.setAttribute('data-act', key);
    if (own(PILL_ICONS, key)) {
      const svg = document.createElementNS(SVG_NS, 'svg');
      svg.setAttribute('viewBox', '0 0 24 24');
      svg.setAttribute('aria-hidden', 'true');
      for (const d of PILL_ICONS[key]) {
        const path = document.createElementNS(SVG_NS, 'path');
        path.setAttribute('d', d);
        svg.appendChild(path);
      }
      button.appendChild(svg);
    }
    buttons[key] = button;
    row.appendChild(button);
  }
  const where = element('span', 'where');
  where.hidden = true;
  row.appendChild(where);
  shell.appendChild(row);
  zone.append(hot, shell);
  scale.appendChild(zone);
  root.appendChild(scale);
  zone.addEventListener('pointerenter', pillEnter);
  zone.addEventListener('pointerleave', pillLeave);
  attachHost(host);
  // document.open() erases the window's listeners; adding the same listener twice has no effect.
  listenPillClicks();
  window.addEventListener('pagehide', pillPageHide);
  const rootElement = document.documentElement;
  const record = {
    host, scale, zone, shell, row, buttons, where, rootElement, attributes: '', scrollbar: -1, openedAt: -Infinity,
    mutations: new MutationObserver(pillRepair), sizes: new ResizeObserver(pillResized),
  };
  record.mutations.observe(document, { childList: true });
  record.mutations.observe(rootElement, { childList: true });
  record.mutations.observe(host, { attributes: true });
  host.addEventListener('toggle', pillRepair);
  document.addEventListener('fullscreenchange', pillFullscreen);
  document.addEventListener('webkitfullscreenchange', pillFullscreen);
  record.sizes.observe(rootElement);
  return record;
};
const pillShown = (host) => {
  if (!showPopoverOf) return true;
  try {
    return host.matches(':popover-open');
  } catch (error) {
    return true;
  }
};
// At most once per 300 ms, so that a page that keeps removing, closing or restyling the host cannot chase the
// toolbar without end.
function pillRepair() {
  try {
    repairPill();
  } catch (error) {
    // the toolbar is the program's
  }
}
function repairPill() {
  const r = pill;
  if (!r) return;
  if (r.host.isConnected && hostAttributes(r.host) === r.attributes && pillShown(r.host)) return;
  const wait = pillRepairAt + 300 - now();
  if (wait > 0) {
    if (!pillRepairTimer) {
      pillRepairTimer = after(wait, () => {
        pillRepairTimer = 0;
        pillRepair();
      });
    }
    return;
  }
  pillRepairAt = now();
  if (!r.host.isConnected && r.rootElement === document.documentElement && hostAttributes(r.host) === r.attributes) {
    attachHost(r.host);
    return;
  }
  teardownPill(r);
  pill = null;
  pillSlide = null;
  pill = buildPill();
  renderPill();
}
const removePill = () => {
  if (pill) teardownPill(pill);
  pill = null;
  pillSlide = null;
  pillHideTimer = cancel(pillHideTimer);
  pillDwellTimer = cancel(pillDwellTimer);
};
