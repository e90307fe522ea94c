
// The address a click would open, in the bottom-left corner, as browsers show it (the engine's own status bar
// is off). Nothing is built before the first link is hovered, and no timer runs.
const TIP_CSS = `
:host { color-scheme: light dark; }
.tip { position: absolute; left: 0; bottom: 0; box-sizing: border-box; max-width: min(60vw, 640px); padding: 3px 8px 4px;
  border-radius: 0 6px 0 0; background: rgba(255, 255, 255, .95); color: #1e1e24;
  box-shadow: 0 0 0 1px rgba(0, 0, 0, .1); font: 12px/1.3 ${FAMILY}; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; transform-origin: bottom left; pointer-events: none; opacity: 0;
  transition: opacity 100ms cubic-bezier(0.23, 1, 0.32, 1) 120ms; }
.tip.on { opacity: 1; transition: opacity 167ms cubic-bezier(0, 0, 0, 1); }
@media (prefers-color-scheme: dark) {
  .tip { background: rgba(30, 30, 36, .95); color: #ececf1; box-shadow: 0 0 0 1px rgba(255, 255, 255, .12); }
}
@media (forced-colors: active) {
  .tip { border: 1px solid CanvasText; background: Canvas; color: CanvasText; }
}
@media print { :host { display: none !important; } }
`;
const TIP_MAX = 300;
// Resolved addresses are ASCII (punycode host, escaped path), so the text cannot reorder or disguise itself.
const TIP_SCHEME = /^(?:https?|mailto|tel):/i;
let tip = null;
let tipLink = null;
const showTip = (link) => {
  if (link === tipLink) return;
  tipLink = link;
  const address = link && typeof link.href === 'string' ? link.href : '';
  if (address === '' || !test(TIP_SCHEME, address)) {
    if (tip) tip.text.classList.remove('on');
    return;
  }
  if (!tip) {
    if (!canHost()) return;
    const { host, root } = makeHost([['bottom', '0'], ['left', '0']], 'tip', TIP_CSS);
    const text = element('div', 'tip');
    root.appendChild(text);
    tip = { host, text };
  }
  if (!tip.host.isConnected) attachHost(tip.host);
  tip.text.style.transform = `scale(${1 / pillZoom()})`;
  tip.text.textContent = address.length > TIP_MAX ? apply(slice, address, [0, TIP_MAX]) + '…' : address;
  tip.text.classList.add('on');
};
if (FRAME === 0) {
  const tipOptions = { capture: true, passive: true };
  const linkAt = (target) => (target instanceof Element ? target.closest('a[href], area[href]') : null);
  const tipSafely = (link) => {
    try {
      showTip(link);
    } catch (error) {
      // the page's own markup
    }
  };
  window.addEventListener('mouseover', (event) => tipSafely(linkAt(event.target)), tipOptions);
  window.addEventListener('mouseout', (event) => {
    if (!event.relatedTarget) tipSafely(null);
  }, tipOptions);
  for (const type of ['scroll', 'mousedown', 'pagehide']) window.addEventListener(type, () => tipSafely(null), tipOptions);
}
