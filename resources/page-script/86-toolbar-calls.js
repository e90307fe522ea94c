
// The program owns the toolbar's state and pushes it whenever history, zoom or the setting changes; the page
// never builds it before the first push, so popups and pages the program does not answer for get nothing.
if (FRAME === 0) {
  callIn('__ombrixPill', (state) => {
    try {
      const given = state !== null && typeof state === 'object' ? state : {};
      for (const key of PILL_STATE_KEYS) if (apply(hasOwn, given, [key])) pillState[key] = given[key];
      if (pillState.on !== true) {
        removePill();
        return;
      }
      if (pill && !pill.host.isConnected) removePill();
      if (!pill) pill = buildPill();
      if (!pill) return;
      renderPill();
      if (usableText(given.note)) {
        pillShow(4000);
        pillNoteTimer = cancel(pillNoteTimer);
        pillNoteTimer = after(4500, () => {
          pillNoteTimer = 0;
          pillState.note = '';
          renderPill();
        });
      } else if (given.intro === true) {
        pillShow(3000);
      } else if (given.flash === true) {
        pillShow(2500);
      }
    } catch (error) {
      // the toolbar is the program's; the page never sees its errors
    }
  }, false);

  // While the sidebar's card changes width the engine lays the page out a frame or two late and in steps; a
  // toolbar placed by layout would step with it. So the host is pinned to the page's left edge, which moves
  // exactly with the page's window, and one transition moves the toolbar across as far as the page moves.
  const slideResize = quietly(() => {
    if (pillSlide && pillSlide.over) settleSlide(false);
  });
  const settleSlide = (force) => {
    const slide = pillSlide;
    if (!slide || !pill || pill.host !== slide.host) return true;
    if (!force && Math.abs(window.innerWidth * pillZoom() - slide.to) > 2) return false;
    slide.timer = cancel(slide.timer);
    window.removeEventListener('resize', slideResize);
    pillSlide = null;
    const zone = pill.zone;
    zone.style.transition = 'none';
    zone.style.transform = '';
    setPillLeft(pillLeft());
    nextFrame(() => {
      zone.style.transition = '';
    });
    return true;
  };
  callIn('__ombrixSlide', (from, to, ms, delay, dx, dx0) => {
    try {
      from = Number(from);
      to = Number(to);
      ms = Number(ms);
      delay = Number(delay);
      dx = Number(dx);
      dx0 = Number(dx0);
      const r = pill;
      if (!r || !(from > 0 && to > 0 && ms > 0) || fullscreenElement() !== null) {
        if (isFiniteNumber(dx)) pillState.dx = dx;
        renderPill();
        return;
      }
      const z = pillZoom();
      const zone = r.zone;
      const half = zone.offsetWidth / 2;
      if (pillSlide && pillSlide.host === r.host) {
        pillSlide.timer = cancel(pillSlide.timer);
        pillSlide.over = false;
      } else {
        const offset = r.host.getBoundingClientRect().left * z - pillPlace(from, pillDx());
        const start = pillPlace(from, isFiniteNumber(dx0) ? dx0 : pillDx()) + offset;
        setPillLeft('0px');
        zone.style.transition = 'none';
        zone.style.transform = `translateX(${start - half}px)`;
        // The start must be laid out before the transition is set.
        void zone.getBoundingClientRect();
        pillSlide = { host: r.host, offset, to, timer: 0, over: false };
        window.addEventListener('resize', slideResize);
      }
      if (isFiniteNumber(dx)) pillState.dx = dx;
      const slide = pillSlide;
      slide.to = to;
      const wait = isFiniteNumber(delay) && delay > 0 ? delay : 0;
      zone.style.transition = `transform ${ms}ms cubic-bezier(0.2, 0, 0, 1) ${wait}ms`;
      zone.style.transform = `translateX(${pillPlace(to, pillDx()) + slide.offset - half}px)`;
      slide.timer = after(ms + wait + 60, quietly(() => {
        slide.timer = 0;
        slide.over = true;
        // A page too busy to follow is settled by force.
        if (!settleSlide(false)) slide.timer = after(800, quietly(() => settleSlide(true)));
      }));
    } catch (error) {
      // the toolbar is the program's; the page never sees its errors
    }
  }, false);

  // The program answers with the toolbar's state, its one introduction per run and the key lists.
  const hello = () => send({ kind: 'pill', action: 'hello' });
  if (document.readyState === 'complete') hello();
  else window.addEventListener('load', hello, { once: true });
}
