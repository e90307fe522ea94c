
// The page arrives under a sheet of the program's card colour that then fades, so the loading screen gives way
// to the page instead of being cut to it.
const CURTAIN_CSS = `
.sheet { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; pointer-events: none; opacity: 1;
  transition: opacity 240ms cubic-bezier(.4, 0, .2, 1); }
.sheet.up { opacity: 0; }
@media print { :host { display: none !important; } }
`;
let curtain = null;
const liftCurtain = () => {
  const c = curtain;
  if (!c) return;
  curtain = null;
  c.timer = cancel(c.timer);
  const remove = () => c.host.remove();
  // The page paints on screen only from its second frame after being shown: a fade begun at once would be half
  // over by its first frame, and a sheet with no style computed while hidden would not fade at all.
  nextFrame(() => nextFrame(() => {
    c.sheet.classList.add('up');
    after(300, remove);
  }));
  // A page put away again paints no frames.
  after(3000, remove);
};
if (FRAME === 0) {
  callIn('__ombrixCurtain', (colour) => {
    try {
      if (colour === null || colour === undefined) {
        liftCurtain();
        return;
      }
      if (curtain || !isArray(colour) || !canHost() || media('(prefers-reduced-motion: reduce)').matches) return;
      const { host, root } = makeHost([['top', '0'], ['left', '0']], 'curtain', CURTAIN_CSS);
      const sheet = element('div', 'sheet');
      sheet.style.background = `rgb(${Number(colour[0]) & 255}, ${Number(colour[1]) & 255}, ${Number(colour[2]) & 255})`;
      root.appendChild(sheet);
      attachHost(host);
      // A lift that never comes (the service was closed or reloaded meanwhile) must not hide the page.
      curtain = { host, sheet, timer: after(1500, liftCurtain) };
    } catch (error) {
      curtain = null;
    }
  }, false);
}
