
// The page arrives under a sheet of the program's card colour that then fades, so the loading screen gives way
// to the page instead of being cut to it. The page's own frames time the fade and the core's reveal alike: the
// page paints on screen only from its second frame after being shown, so at that frame the sheet begins to fade
// and the core is told the page is painted, which puts the view on the stage. A fade begun earlier would be half
// over by the first frame anybody sees, and a sheet with no style computed while hidden would not fade at all.
const CURTAIN_CSS = `
.sheet { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; pointer-events: none; opacity: 1;
  transition: opacity 240ms cubic-bezier(.4, 0, .2, 1); }
.sheet.up { opacity: 0; }
@media print { :host { display: none !important; } }
`;
let curtain = null;
let watching = false;
const fadeCurtain = () => {
  const c = curtain;
  if (!c) return;
  curtain = null;
  c.sheet.classList.add('up');
  after(300, () => c.host.remove());
};
// Frames of a hidden page reach no screen: the count starts again when the page is shown, and no frame is asked
// for meanwhile.
const watchPaint = () => {
  if (watching) return;
  watching = true;
  let frames = 0;
  const frame = () => {
    if (hidden()) {
      frames = 0;
      const shown = () => {
        if (hidden()) return;
        window.removeEventListener('visibilitychange', shown, true);
        nextFrame(frame);
      };
      window.addEventListener('visibilitychange', shown, true);
      return;
    }
    frames += 1;
    if (frames < 2) {
      nextFrame(frame);
      return;
    }
    watching = false;
    fadeCurtain();
    send({ kind: 'painted' });
  };
  nextFrame(frame);
};
if (FRAME === 0) {
  callIn('__ombrixCurtain', (colour) => {
    try {
      if (colour === null || colour === undefined) {
        // The sheet fades at the page's second frame on screen whatever the core says; a page put away again
        // before that paints no frames, and must not find the sheet still down when it is shown much later.
        const c = curtain;
        if (c) after(3000, () => c.host.remove());
        return;
      }
      watchPaint();
      if (curtain || !isArray(colour) || !canHost() || media('(prefers-reduced-motion: reduce)').matches) return;
      const { host, root } = makeHost([['top', '0'], ['left', '0']], 'curtain', CURTAIN_CSS);
      const sheet = element('div', 'sheet');
      sheet.style.background = `rgb(${Number(colour[0]) & 255}, ${Number(colour[1]) & 255}, ${Number(colour[2]) & 255})`;
      root.appendChild(sheet);
      attachHost(host);
      curtain = { host, sheet };
    } catch (error) {
      curtain = null;
    }
  }, false);
}
