import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { brandsLooked, calls, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome, watchPage } from './setup.mjs';

const SERVICES = [service('mail', 'Mail'), service('chat', 'Team chat')];
const onStage = (settings = {}) => ({ services: SERVICES, settings, extra: { activeService: 'mail' } });
const rect = (left, more = {}) => ({ left, right: 8, top: 8, bottom: 8, radius: 8, ...more });

// Waits until the last set_layout the chrome sent carries `expected`; answers every set_layout sent so far.
async function untilLayout(page, expected) {
  await until(
    page,
    (want) => JSON.stringify(window.__ombrixMock.calls.filter((c) => c.name === 'set_layout').at(-1)?.args.rect) === want,
    JSON.stringify(expected),
  ).catch(async () => {
    assert.fail(`the last rect is not ${JSON.stringify(expected)}: ${JSON.stringify(await calls(page, 'set_layout'))}`);
  });
  return calls(page, 'set_layout');
}

const separator = (page) => page.getByRole('separator', { name: 'Resize sidebar' });

describe('the stage rect the chrome sends (preview)', () => {
  const chrome = serveBuiltChrome();

  const cases = [
    // name, window width, settings, rect, narrow, resizer value and maximum (null: no resizer)
    ['window 1280, nothing stored', 1280, {}, rect(232), false, [232, 360]],
    ['window 639', 639, {}, rect(64), true, null],
    ['window 640', 640, {}, rect(232), false, [232, 232]],
    ['window 640, compact chosen', 640, { sidebar: 'compact' }, rect(64), false, null],
    ['window 900, 360 stored', 900, { sidebarWidth: 360 }, rect(360), false, [360, 360]],
    ['window 700, 360 stored', 700, { sidebarWidth: 360 }, rect(292), false, [292, 292]],
    ['stored 150', 1280, { sidebarWidth: 150 }, rect(200), false, [200, 360]],
    ['stored 400', 1280, { sidebarWidth: 400 }, rect(360), false, [360, 360]],
    ['uiZoom 1.25, expanded', 1280, { uiZoom: 1.25 }, { left: 290, right: 10, top: 10, bottom: 10, radius: 10 }, false, [232, 360]],
    ['uiZoom 1.25, compact', 1280, { uiZoom: 1.25, sidebar: 'compact' }, { left: 80, right: 10, top: 10, bottom: 10, radius: 10 }, false, null],
  ];
  for (const [name, width, settings, expected, narrow, resizer] of cases) {
    it(name, async () => {
      const { page, problems } = await openPreview(chrome, onStage(settings), { width });
      const sent = await untilLayout(page, expected);
      // One steady layout, sent once, without a slide.
      assert.deepEqual(sent, [{ rect: expected, animateMs: 0 }]);
      assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.narrow), narrow);
      assert.equal(await separator(page).count(), resizer ? 1 : 0);
      if (resizer) {
        assert.deepEqual(
          [Number(await separator(page).getAttribute('aria-valuenow')), Number(await separator(page).getAttribute('aria-valuemax'))],
          resizer,
        );
      }
      // The chrome's own stage begins where the page does.
      const stageLeft = await page.locator('.stage').evaluate((el) => el.getBoundingClientRect().left);
      assert.equal(stageLeft, (resizer?.[0] ?? 64));
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('sends nothing to the stage before the first state is read', async () => {
    const { page, problems } = await openPreview(chrome, onStage(), {
      prepare: (p) =>
        p.addInitScript(() => {
          const ready = window.__ombrixMockReady;
          window.__ombrixMockReady = (mock) => {
            ready(mock);
            const answer = () => structuredClone(mock.state);
            let release;
            const held = new Promise((resolve) => (release = resolve));
            window.__releaseState = () => release();
            mock.override('get_state', () => held.then(answer));
          };
        }),
    });
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'get_runtime'));
    const stageCalls = ['set_layout', 'set_backdrop', 'set_overlay', 'backdrop_painted'];
    const early = await page.evaluate((names) => window.__ombrixMock.calls.filter((c) => names.includes(c.name)), stageCalls);
    assert.deepEqual(early, []);
    await page.evaluate(() => window.__releaseState());
    await untilLayout(page, rect(232));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'set_overlay'));
    assert.deepEqual(await calls(page, 'set_overlay'), [{ open: false, backdrop: false }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('slides the page when the sidebar changes mode, moves it at once for a resize or with reduced motion', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    await page.setViewportSize({ width: 639, height: 800 });
    let sent = await untilLayout(page, rect(64));
    assert.equal(sent.at(-1).animateMs, 240);
    await shot(page, 'stage-compact-639.png');
    await page.setViewportSize({ width: 1100, height: 800 });
    sent = await untilLayout(page, rect(232));
    assert.equal(sent.at(-1).animateMs, 240);
    // A window that only grows moves nothing: the rect stays as it was and is not sent again.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.setViewportSize({ width: 600, height: 800 });
    sent = await untilLayout(page, rect(64));
    assert.equal(sent.at(-1).animateMs, 0);
    assert.equal(sent.length, 4);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the sidebar resizer (preview)', () => {
  const chrome = serveBuiltChrome();

  it('names itself and resizes by keys and double-click, saving only new widths', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    const handle = separator(page);
    assert.equal(await handle.getAttribute('aria-orientation'), 'vertical');
    assert.equal(await handle.getAttribute('aria-valuemin'), '200');
    assert.equal(await handle.getAttribute('title'), 'Drag to resize. Double-click for the default width');
    await handle.focus();
    const steps = [
      // action, saved width (null: nothing saved), value text
      ['ArrowRight', 248, '248 pixels wide'],
      ['ArrowLeft', 232, '232 pixels wide'],
      ['Home', 200, '200 pixels wide'],
      ['End', 360, '360 pixels wide'],
      ['ArrowRight', null, '360 pixels wide'],
      ['dblclick', 232, '232 pixels wide'],
      ['dblclick', null, '232 pixels wide'],
    ];
    for (const [action, saved, text] of steps) {
      const before = (await calls(page, 'update_settings')).length;
      if (action === 'dblclick') await handle.dblclick();
      else await page.keyboard.press(action);
      await until(page, (t) => document.querySelector('[role="separator"]')?.getAttribute('aria-valuetext') === t, text);
      if (saved !== null) {
        await until(page, (n) => window.__ombrixMock.calls.filter((c) => c.name === 'update_settings').length > n, before);
        const [last] = (await calls(page, 'update_settings')).slice(-1);
        assert.equal(last.settings.sidebarWidth, saved, action);
        // A new stored width slides the page to it.
        const sent = await untilLayout(page, rect(saved));
        assert.equal(sent.at(-1).animateMs, 240, action);
      } else {
        // Saving nothing is seen as the next step's save being the only new one; checked there and at the end.
        assert.equal((await calls(page, 'update_settings')).length, before, action);
      }
    }
    assert.equal((await calls(page, 'update_settings')).length, 5);
    assert.deepEqual(problems, []);
    await page.close();
  });

  async function dragFrom(page, path) {
    const box = await separator(page).boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    for (const x of path) await page.mouse.move(x, y, { steps: 4 });
    return y;
  }

  it('drags to a new width: no slide while dragging, saved on release, no jump back', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    await dragFrom(page, [300]);
    const sent = await untilLayout(page, rect(300));
    assert.ok(sent.slice(1).every((s) => s.animateMs === 0), JSON.stringify(sent));
    assert.equal(await page.locator('.shell.sizing').count(), 1);
    await shot(page, 'stage-resizing.png');
    await page.mouse.up();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_settings'));
    assert.deepEqual((await calls(page, 'update_settings')).map((a) => a.settings.sidebarWidth), [300]);
    await until(page, () => window.__ombrixChrome.ui.sbDrag === null && window.__ombrixChrome.app.s.settings.sidebarWidth === 300);
    assert.equal(await page.locator('.shell.sizing').count(), 0);
    const after = await calls(page, 'set_layout');
    assert.deepEqual(after.at(-1).rect, rect(300));
    assert.ok(!after.slice(1).some((s) => s.rect.left === 232), 'the page went back to the old width');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('drags below 160 into the compact sidebar, ending the drag', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    await dragFrom(page, [200, 150]);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_settings'));
    const [saved] = await calls(page, 'update_settings');
    assert.equal(saved.settings.sidebar, 'compact');
    assert.equal(saved.settings.sidebarWidth, undefined);
    await untilLayout(page, rect(64));
    assert.equal(await separator(page).count(), 0);
    assert.equal(await page.locator('.shell.sizing').count(), 0);
    await page.mouse.move(400, 300);
    await page.mouse.up();
    assert.equal((await calls(page, 'update_settings')).length, 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('saves nothing when released at the stored width', async () => {
    const { page, problems } = await openPreview(chrome, onStage({ sidebarWidth: 260 }));
    await untilLayout(page, rect(260));
    const y = await dragFrom(page, [300]);
    await untilLayout(page, rect(300));
    await page.mouse.move(260, y, { steps: 4 });
    await untilLayout(page, rect(260));
    await page.mouse.up();
    await until(page, () => window.__ombrixChrome.ui.sbDrag === null && !document.querySelector('.shell.sizing'));
    assert.deepEqual(await calls(page, 'update_settings'), []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('covering the page (preview)', () => {
  const chrome = serveBuiltChrome();

  // A picture of `colour` as a PNG data: address, made in the page.
  const picture = (page, colour) =>
    page.evaluate((colour) => {
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 48;
      const context = canvas.getContext('2d');
      context.fillStyle = colour;
      context.fillRect(0, 0, 64, 48);
      context.fillStyle = '#fff';
      context.fillRect(8, 8, 24, 12);
      return canvas.toDataURL('image/png');
    }, colour);

  // set_overlay answers are held until the test gives them, in any order.
  async function holdOverlays(page) {
    await page.evaluate(() => {
      window.__overlay = [];
      window.__ombrixMock.override('set_overlay', (args) => new Promise((resolve) => window.__overlay.push({ args, resolve })));
    });
  }
  const asked = (page, n) => until(page, (n) => window.__overlay.length >= n, n);
  const answer = (page, i, shot) => page.evaluate(([i, shot]) => window.__overlay[i].resolve(shot), [i, shot]);
  const painted = (page) => calls(page, 'backdrop_painted');

  it('ignores the answer to an older change; says painted only for the picture shown, after two frames', async () => {
    const { page, problems } = await openPreview(chrome, onStage(), { prepare: (p) => p.clock.install() });
    await untilLayout(page, rect(232));
    // From here on the page's timers and animation frames run only when the test moves the clock.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await holdOverlays(page);
    const image = await picture(page, '#2a6df4');
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await asked(page, 1);
    await page.evaluate(() => window.__ombrixChrome.openView('settings'));
    await asked(page, 2);
    assert.deepEqual(
      await page.evaluate(() => window.__overlay.map((o) => o.args)),
      [
        { open: true, backdrop: true },
        { open: true, backdrop: false },
      ],
    );
    // The older answer arrives first, then the current one.
    await answer(page, 0, { image, blurred: true, gen: 11 });
    await answer(page, 1, { image, blurred: true, gen: 12 });
    await until(page, (image) => window.__ombrixChrome.ui.shot === image, image);
    assert.equal(await page.locator('.stage-shot.on').count(), 1);
    assert.deepEqual(await painted(page), [], 'painted before the frames ran');
    await page.clock.runFor(100);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'backdrop_painted'));
    await page.clock.runFor(100);
    assert.deepEqual(await painted(page), [{ gen: 12 }]);
    await shot(page, 'stage-shot.png');

    // Back on the service view, then the palette at once: the late answer to taking the cover down must not
    // take down the picture of the newer cover.
    await page.evaluate(() => (window.__ombrixChrome.ui.view = 'service'));
    await asked(page, 3);
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await asked(page, 4);
    await answer(page, 3, { image, blurred: true, gen: 14 });
    await until(page, (image) => window.__ombrixChrome.ui.shot === image, image);
    await answer(page, 2, null);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.shot), image);
    await page.clock.runFor(100);
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'backdrop_painted').length >= 2);
    assert.deepEqual(await painted(page), [{ gen: 12 }, { gen: 14 }]);

    // The cover comes down, and the picture with it.
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = false));
    await asked(page, 5);
    await answer(page, 4, null);
    await until(page, () => window.__ombrixChrome.ui.shot === null && !document.querySelector('.stage-shot.on'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('blurs a picture the core did not blur, and never shows one that does not decode', async () => {
    const { page, problems } = await openPreview(chrome, onStage(), { prepare: (p) => p.clock.install() });
    await untilLayout(page, rect(232));
    // From here on the page's timers and animation frames run only when the test moves the clock.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await holdOverlays(page);
    const image = await picture(page, '#d93f4c');
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await asked(page, 1);
    await answer(page, 0, { image, blurred: false, gen: 3 });
    await until(page, () => typeof window.__ombrixChrome.ui.shot === 'string');
    const blurred = await page.evaluate(() => window.__ombrixChrome.ui.shot);
    assert.match(blurred, /^data:image\/jpeg;base64,/);
    // The white block's hard edge is gone: a pixel just outside it is now part white.
    const edge = await page.evaluate(async (address) => {
      const img = new Image();
      img.src = address;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0);
      return [canvas.width, canvas.height, ...context.getImageData(33, 14, 1, 1).data.slice(0, 3)];
    }, blurred);
    assert.deepEqual(edge.slice(0, 2), [64, 48]);
    assert.ok(edge[3] > 0x60 && edge[4] > 0x60, `no blur at the block's edge: ${edge}`);
    await page.clock.runFor(100);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'backdrop_painted'));
    assert.deepEqual(await painted(page), [{ gen: 3 }]);

    await page.evaluate(() => (window.__ombrixChrome.ui.palette = false));
    await asked(page, 2);
    await answer(page, 1, null);
    await until(page, () => window.__ombrixChrome.ui.shot === null);
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await asked(page, 3);
    await answer(page, 2, { image: 'data:image/png;base64,AAAA', blurred: true, gen: 5 });
    // A later change proves the broken picture's turn is over: its answer is taken before the next one's.
    await page.evaluate(() => window.__ombrixChrome.openView('settings'));
    await asked(page, 4);
    await answer(page, 3, { image, blurred: true, gen: 6 });
    await until(page, (image) => window.__ombrixChrome.ui.shot === image, image);
    await page.clock.runFor(100);
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'backdrop_painted').length >= 2);
    assert.deepEqual(await painted(page), [{ gen: 3 }, { gen: 6 }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('makes the shell inert under the palette and the lock', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    const inert = () => page.locator('.shell').evaluate((el) => el.inert);
    assert.equal(await inert(), false);
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await until(page, () => document.querySelector('.shell').inert);
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = false));
    await until(page, () => !document.querySelector('.shell').inert);
    await page.evaluate(() => window.__ombrixMock.emit('lock', { on: true, byHand: true }));
    await until(page, () => document.querySelector('.shell').inert);
    assert.deepEqual((await calls(page, 'set_overlay')).at(-1), { open: true, backdrop: false });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('paints the backdrop in the body colour, sent again only when it changes', async () => {
    const { page, problems } = await openPreview(chrome, onStage({ theme: 'light' }));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'set_backdrop'));
    assert.deepEqual(await calls(page, 'set_backdrop'), [{ rgb: [236, 236, 241] }]);
    await page.evaluate(() => {
      window.__ombrixMock.state.settings.theme = 'dark';
      window.__ombrixMock.emit('navigate', { kind: 'refresh' });
    });
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_backdrop').length >= 2);
    await page.evaluate(() => {
      window.__ombrixMock.state.settings.accent = '#2fa36b';
      window.__ombrixMock.emit('navigate', { kind: 'refresh' });
    });
    await until(page, () => window.__ombrixChrome.app.s.settings.accent === '#2fa36b');
    assert.deepEqual(await calls(page, 'set_backdrop'), [{ rgb: [236, 236, 241] }, { rgb: [23, 23, 28] }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('asks the core to retry failed pages when the network is back', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    await brandsLooked(page, ['mail', 'chat']);
    await page.context().setOffline(true);
    await page.context().setOffline(false);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'retry_failed'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('says nothing to the user when the core lacks the stage commands', async () => {
    const lacking = Object.fromEntries(
      ['set_layout', 'set_backdrop', 'set_overlay', 'backdrop_painted', 'retry_failed'].map((n) => [n, `${n} is not available in this build`]),
    );
    const { page, problems } = await openPreview(chrome, { ...onStage(), failures: lacking });
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'set_layout'));
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    await page.setViewportSize({ width: 639, height: 800 });
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'retry_failed'));
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_overlay').length >= 2);
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_layout').length >= 2);
    assert.deepEqual(await page.evaluate(() => window.__toasts), []);
    assert.equal(await page.locator('.toast').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows the expanded stage at 1280', async () => {
    const { page, problems } = await openPreview(chrome, onStage());
    await untilLayout(page, rect(232));
    await separator(page).focus();
    await shot(page, 'stage-expanded-1280.png');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the toast beside the page (a stand-in host, as inside the program)', () => {
  const chrome = serveBuiltChrome();

  // Inside the program the host object answers; this one answers a state with one ready service on screen.
  async function openInside(extra = {}) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    await page.addInitScript((extra) => {
      const mail = {
        id: 'mail', recipeId: 'custom', name: 'Mail', url: 'https://mail.example.com/', workspaceIds: [], enabled: true,
        notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false,
      };
      const state = {
        services: [mail], workspaces: [], settings: { theme: 'light', sidebar: 'expanded' },
        activeWorkspace: null, activeService: 'mail', platform: 'windows', ...extra,
      };
      const answers = {
        get_state: () => structuredClone(state),
        get_runtime: () => [{ id: 'mail', status: 'ready', unread: 0, attention: false, title: 'Mail', url: mail.url }],
        get_downloads: () => [],
        is_locked: () => false,
      };
      const handlers = {};
      window.__hostCalls = [];
      window.__OMBRIX_HOST__ = {
        async invoke(name, args) {
          window.__hostCalls.push({ name, args: structuredClone(args) });
          return (answers[name] ?? (() => null))(args);
        },
        async listen(event, handler) {
          (handlers[event] ??= []).push(handler);
          return () => undefined;
        },
      };
      window.__emit = (event, payload) => (handlers[event] ?? []).forEach((h) => h({ event, payload }));
    }, extra);
    await page.goto(chrome.server.origin + '/', { waitUntil: 'networkidle' });
    return { page, problems };
  }

  const lastRect = (page) =>
    page.evaluate(() => window.__hostCalls.filter((c) => c.name === 'set_layout').at(-1)?.args.rect);
  const untilRect = (page, check) =>
    until(page, `(${check})(window.__hostCalls.filter((c) => c.name === 'set_layout').at(-1)?.args.rect)`);
  // The toast's box in the window, and its right offset as the stylesheet computes it.
  const toastBox = (page) =>
    page.locator('.toast').evaluate((el) => {
      const box = el.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height, right: parseFloat(getComputedStyle(el).right) };
    });

  it('cuts the ready page around the toast, exactly where the toast sits', async () => {
    const { page, problems } = await openInside();
    await untilRect(page, (r) => r?.left === 232);
    await page.evaluate(() => window.__emit('notice', 'Mail could not sync'));
    await untilRect(page, (r) => Array.isArray(r?.hole));
    const box = await toastBox(page);
    const rect = await lastRect(page);
    assert.deepEqual(rect, { left: 232, right: 8, top: 8, bottom: 8, radius: 8, hole: [1280 - 8 - box.right - box.width, 16, box.width, box.height] });
    assert.deepEqual([box.x, box.y], [rect.hole[0], rect.hole[1]]);
    assert.equal(await page.locator('.toast.cut').getAttribute('title'), 'Mail could not sync');
    await shot(page, 'stage-toast-cut.png');

    // Loading again: the page is not ready, so it makes room below the toast instead.
    await page.evaluate(() => window.__emit('runtime', { id: 'mail', status: 'loading', unread: 0, attention: false }));
    await untilRect(page, (r) => r && !r.hole && r.top > 8);
    const strip = await toastBox(page);
    assert.deepEqual(await lastRect(page), { left: 232, right: 8, top: 8 + Math.ceil(strip.height) + 8, bottom: 8, radius: 8 });
    assert.equal(strip.y + strip.height + 8 <= 8 + Math.ceil(strip.height) + 8, true);
    assert.equal(await page.locator('.toast.strip').getAttribute('title'), null);

    await page.getByRole('button', { name: 'Dismiss' }).click();
    await untilRect(page, (r) => r?.top === 8 && !r.hole);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('makes room instead where the core cannot cut the page', async () => {
    const { page, problems } = await openInside({ cutOut: false, settings: { theme: 'light', sidebar: 'expanded', uiZoom: 1.5 } });
    await untilRect(page, (r) => r?.left === 348);
    await page.evaluate(() => window.__emit('notice', 'Mail could not sync'));
    await untilRect(page, (r) => r?.top > 12);
    const box = await toastBox(page);
    assert.deepEqual(await lastRect(page), {
      left: 348, right: 12, top: (8 + Math.ceil(box.height) + 8) * 1.5, bottom: 12, radius: 12,
    });
    assert.equal(await page.locator('.toast.strip').count(), 1);
    await shot(page, 'stage-toast-strip.png');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
