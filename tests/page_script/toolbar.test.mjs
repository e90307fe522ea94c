import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle, uniquePath, until } from './harness.mjs';

// The toolbar's host and what its closed root holds, as the stand-in recorded it.
const pillView = (t) => t.page.evaluate(() => {
  const found = window.__roots.filter((r) => r.root.querySelector('.zone') && r.host.isConnected).at(-1);
  if (!found) return null;
  const { host, root } = found;
  const zone = root.querySelector('.zone');
  const where = root.querySelector('.where');
  const chip = root.querySelector('[data-act=zoom]');
  return {
    topLayer: host.matches(':popover-open'),
    left: host.getBoundingClientRect().left,
    styleLeft: host.style.getPropertyValue('left'),
    open: zone.classList.contains('open'),
    zoneTransform: zone.style.transform,
    scale: root.querySelector('.scale').style.transform,
    chip: chip.hidden ? null : chip.textContent,
    chipLabel: chip.getAttribute('aria-label'),
    where: where.hidden ? null : where.textContent,
    backDisabled: root.querySelector('[data-act=back]').disabled,
    browserShown: !root.querySelector('[data-act=browser]').hidden,
    titles: [...root.querySelectorAll('button')].map((b) => b.title),
    hosts: window.__roots.filter((r) => r.root.querySelector('.zone')).length,
  };
});
const buttonAt = (t, act) => t.page.evaluate((a) => {
  const { root } = window.__roots.filter((r) => r.root.querySelector('.zone')).at(-1);
  const box = root.querySelector(`[data-act=${a}]`).getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}, act);
// The buttons fade in on real time (CSS transitions do not follow the fake clock).
const buttonsShown = (t) => until(() => t.page.evaluate(() => {
  const { root } = window.__roots.filter((r) => r.root.querySelector('.zone')).at(-1);
  return root.getAnimations().length === 0 &&
    [...root.querySelectorAll('button:not([hidden]):not(:disabled)')].every((b) => getComputedStyle(b).opacity === '1');
}), 'the toolbar opened');

describe('the floating toolbar', () => {
  const suite = browserSuite();

  it('appears only after the first push, in the top layer, and goes with a push that turns it off', async () => {
    const t = await openPage(suite);
    assert.equal(await pillView(t), null);
    await t.call('__ombrixPill', { on: true, back: true });
    const view = await pillView(t);
    assert.equal(view.topLayer, true);
    assert.equal(view.backDisabled, false);
    assert.equal(view.chip, null, 'no zoom chip at 100%');
    assert.equal(view.browserShown, false);
    assert.deepEqual(view.titles, ['Back', 'Forward', 'Reload', 'Home', 'Reset zoom', 'Downloads', 'Open in browser']);
    await t.call('__ombrixPill', { on: false });
    assert.equal(await pillView(t), null);
    assert.equal(await t.page.evaluate(() => document.querySelectorAll('html > div').length), 0);
    await t.close();
  });

  it('says hello once the page has loaded', async () => {
    const t = await openPage(suite);
    assert.deepEqual(await t.sent('pill'), [{ kind: 'pill', action: 'hello' }]);
    await t.close();
  });

  it('keeps its size at zoom 1.5 and shows 150%; labels come from the program when usable', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', {
      on: true, zoom: 1.5, nocalls: true, t: { back: 'Zurück', fwd: '', reload: 'x'.repeat(200) }, zoomLabel: 'Zoom zurücksetzen',
    });
    const view = await pillView(t);
    assert.equal(Number(/^scale\(([\d.]+)\)$/.exec(view.scale)[1]).toFixed(4), (1 / 1.5).toFixed(4));
    assert.equal(view.chip, '150%');
    assert.equal(view.chipLabel, 'Zoom zurücksetzen');
    assert.equal(view.browserShown, true);
    assert.deepEqual(view.titles.slice(0, 3), ['Zurück', 'Forward', 'Reload']);
    await t.call('__ombrixPill', { zoomLabel: 5, zoom: 0.9 });
    assert.equal((await pillView(t)).chipLabel, 'Zoom 90%, reset');
    await t.close();
  });

  it('opens for 4 s with a note in place of the site, and drops the note at 4.5 s', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', { on: true, away: { host: 'login.example', full: 'https://login.example/x' } });
    assert.equal((await pillView(t)).where, 'login.example');
    await t.call('__ombrixPill', { note: 'Link copied' });
    assert.deepEqual([(await pillView(t)).open, (await pillView(t)).where], [true, 'Link copied']);
    await t.run(3999);
    assert.equal((await pillView(t)).open, true);
    await t.run(1);
    assert.deepEqual([(await pillView(t)).open, (await pillView(t)).where], [false, 'Link copied']);
    await t.run(500);
    assert.equal((await pillView(t)).where, 'login.example');
    await t.close();
  });

  it('opens for 3 s to introduce itself and for 2.5 s to flash', async () => {
    for (const [push, ms] of [[{ intro: true }, 3000], [{ flash: true }, 2500]]) {
      const t = await openPage(suite);
      await t.call('__ombrixPill', { on: true, ...push });
      await t.run(ms - 1);
      assert.equal((await pillView(t)).open, true);
      await t.run(1);
      assert.equal((await pillView(t)).open, false);
      await t.close();
    }
  });

  it('ignores a click on a button still fading in, then acts on the buttons and keeps them from the page', async () => {
    // With reduced motion the shell opens at once and only the buttons fade; the fade is held at its start.
    const t = await openPage(suite, {
      pathname: uniquePath(), context: { reducedMotion: 'reduce' },
      html: '<!doctype html><body style="margin:0;height:2000px"><script>window.pageClicks = 0; addEventListener("click", () => pageClicks++);</script></body>',
    });
    await t.call('__ombrixPill', { on: true, back: true, fwd: false, zoom: 1.25 });
    const cdp = await t.context.newCDPSession(t.page);
    await cdp.send('Animation.enable');
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 0 });
    await t.call('__ombrixPill', { flash: true });
    const back = await buttonAt(t, 'back');
    await t.page.mouse.click(back.x, back.y);
    assert.deepEqual(await t.sent('shortcut'), [], 'the button was not half faded in');
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 1 });
    await buttonsShown(t);
    for (const act of ['back', 'fwd', 'reload', 'zoom', 'home']) {
      const at = await buttonAt(t, act);
      await t.page.mouse.click(at.x, at.y);
    }
    assert.deepEqual((await t.sent('shortcut')).map((m) => m.combo), ['mod+[', 'mod+r', 'mod+0']);
    assert.deepEqual((await t.sent('pill')).map((m) => m.action), ['hello', 'home']);
    assert.equal(await t.page.evaluate(() => window.pageClicks), 0);
    // The mouse rests on it: it stays open until the mouse leaves.
    await t.run(5000);
    assert.equal((await pillView(t)).open, true);
    await t.page.mouse.move(400, 500);
    await t.run(349);
    assert.equal((await pillView(t)).open, true);
    await t.run(1);
    assert.equal((await pillView(t)).open, false);
    await t.close();
  });

  it('closes with the early delays when it closes within 72 ms of opening', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', { on: true, flash: true });
    const early = () => t.page.evaluate(() => window.__roots.find((r) => r.root.querySelector('.zone'))
      .root.querySelector('.zone').classList.contains('early'));
    await t.run(71);
    // A page kept for back and forward gets no pointer leave; its "pagehide" closes the toolbar.
    await t.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    assert.deepEqual([(await pillView(t)).open, await early()], [false, true]);
    await t.run(310);
    assert.equal(await early(), false);
    await t.call('__ombrixPill', { flash: true });
    await t.run(72);
    await t.page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    assert.deepEqual([(await pillView(t)).open, await early()], [false, false]);
    await t.close();
  });

  it('opens for 4 s when its closed handle is clicked', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', { on: true });
    const { x } = await buttonAt(t, 'home');
    await t.page.mouse.click(x, 8);
    assert.equal((await pillView(t)).open, true);
    await t.page.mouse.move(x, 300);
    await t.run(4000);
    assert.equal((await pillView(t)).open, false);
    await t.close();
  });

  it('comes back within 300 ms of a page deleting its host, and is built anew when the page restyles it', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', { on: true });
    const remove = () => t.page.evaluate(() => window.__roots.filter((r) => r.root.querySelector('.zone')).at(-1).host.remove());
    const connected = () => t.page.evaluate(() => window.__roots.filter((r) => r.root.querySelector('.zone')).at(-1).host.isConnected);
    await remove();
    await settle(t.page);
    assert.equal(await connected(), true, 'the first removal is mended at once');
    await remove();
    await settle(t.page);
    await t.run(299);
    assert.equal(await connected(), false, 'not chased sooner than every 300 ms');
    await t.run(1);
    assert.equal(await connected(), true);
    await t.run(300);
    await t.page.evaluate(() => window.__roots.filter((r) => r.root.querySelector('.zone')).at(-1).host.style.setProperty('top', '500px'));
    await settle(t.page);
    const view = await pillView(t);
    assert.equal(view.hosts, 2, 'a restyled host is replaced');
    assert.equal(view.topLayer, true);
    await t.close();
  });

  const PLACES = [
    [800, 0, 400, 'the window\'s middle'],
    [800, 100, 500, 'the window\'s middle, away from the page\'s'],
    [800, 1000, 690, 'kept 110 px from the page\'s edge'],
    [800, -1000, 110, 'kept 110 px from the other edge'],
    [150, 500, 75, 'centred on a page too narrow for either'],
  ];
  for (const [width, dx, left, what] of PLACES) {
    it(`stands at ${left} px on a ${width} px page with dx ${dx}: ${what}`, async () => {
      const t = await openPage(suite, { context: { viewport: { width, height: 400 } } });
      await t.call('__ombrixPill', { on: true, dx });
      assert.equal(Math.round((await pillView(t)).left), left);
      await t.close();
    });
  }

  it('settles a slide the page follows when the page reaches its width, and one it cannot follow 800 ms later', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixPill', { on: true, dx: 0 });
    await t.call('__ombrixSlide', 800, 600, 200, 0, 100, 0);
    let view = await pillView(t);
    assert.equal(view.styleLeft, '0px');
    assert.match(view.zoneTransform, /^translateX\(/);
    await t.run(260);
    await t.run(799);
    assert.equal((await pillView(t)).styleLeft, '0px', 'still waiting for the page');
    await t.run(1);
    view = await pillView(t);
    assert.notEqual(view.styleLeft, '0px');
    assert.equal(view.zoneTransform, '');
    assert.equal(Math.round(view.left), 500);

    await t.call('__ombrixSlide', 800, 600, 200, 0, 0, 100);
    await t.run(260);
    await t.page.setViewportSize({ width: 600, height: 600 });
    await until(async () => (await pillView(t)).styleLeft !== '0px', 'the settled slide');
    assert.equal(Math.round((await pillView(t)).left), 300);
    await t.close();
  });
});
