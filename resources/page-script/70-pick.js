
// The user shows where the page displays its unread count. The selector is saved and backed up, so it never
// carries the page's text: no text content, no aria-label (often a contact's name).
const PICK_BANNER = 'Click the unread count or badge · Esc cancels';
const PICK_HOST = 'all:initial;position:fixed;inset:0;z-index:2147483647;pointer-events:none';
const PICK_BOX = 'position:fixed;display:none;box-sizing:border-box;border:2px solid #3b82f6;' +
  'background:rgba(59,130,246,.18);border-radius:3px';
const PICK_BANNER_STYLE = 'position:fixed;top:12px;left:50%;transform:translateX(-50%);max-width:calc(100vw - 24px);' +
  'padding:8px 14px;border-radius:999px;background:#18181b;color:#fff;font:500 13px/1.3 system-ui,sans-serif;' +
  'box-shadow:0 4px 16px rgba(0,0,0,.35)';
let picking = null;
if (FRAME === 0) {
  // The floating toolbar keeps its clicks during a pick.
  const pickCounts = (event) => picking !== null && event.isTrusted && !(pill && event.target === pill.host);
  window.addEventListener('mousemove', (event) => {
    if (!pickCounts(event) || !(event.target instanceof Element)) return;
    const box = event.target.getBoundingClientRect();
    const style = picking.box.style;
    style.left = box.left + 'px';
    style.top = box.top + 'px';
    style.width = box.width + 'px';
    style.height = box.height + 'px';
    style.display = 'block';
  }, true);
  window.addEventListener('click', (event) => {
    if (!pickCounts(event)) return;
    stop(event);
    let selector = null;
    try {
      selector = ombrixPickSelector(event.target, (text) => document.querySelectorAll(text).length);
    } catch (error) {
      selector = null;
    }
    // A custom tag name can be any length; the program takes at most 200 characters.
    if (typeof selector !== 'string' || selector.length > 200) selector = null;
    picking.end(selector);
  }, true);
  window.addEventListener('keydown', (event) => {
    if (!pickCounts(event) || event.key !== 'Escape') return;
    stop(event);
    picking.end(null);
  }, true);
  window.addEventListener('visibilitychange', () => {
    if (picking !== null && hidden()) picking.end(null);
  }, true);
  for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'dblclick', 'contextmenu']) {
    window.addEventListener(type, (event) => {
      if (pickCounts(event)) stop(event);
    }, true);
  }
  callIn('__ombrixPick', (banner) => {
    if (picking !== null) return;
    const host = document.createElement('div');
    host.style.cssText = PICK_HOST;
    const root = host.attachShadow({ mode: 'closed' });
    const box = document.createElement('div');
    box.style.cssText = PICK_BOX;
    const label = document.createElement('div');
    label.style.cssText = PICK_BANNER_STYLE;
    label.textContent = typeof banner === 'string' && banner !== '' && banner.length < 200 ? banner : PICK_BANNER;
    root.append(box, label);
    (document.documentElement || document).appendChild(host);
    let timer = 0;
    const end = (selector) => {
      if (picking === null || picking.box !== box) return;
      picking = null;
      timer = cancel(timer);
      host.remove();
      send({ kind: 'picked', selector });
    };
    picking = { box, end };
    timer = after(60000, () => end(null));
  }, false);
}
