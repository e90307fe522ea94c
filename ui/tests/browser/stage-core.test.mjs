import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

// The driver prints the arguments as the core read them, keys in its own order.
const same = isDeepStrictEqual;

describe('the stage rects the real core is sent', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('at 1280 and 639 pixels and at the interface size 1.25', async () => {
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      // Not 'networkidle': the event stream stays open for as long as the page lives.
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const sent = (args, what) => core.waitFor((l) => l.http_invoke === 'set_layout' && same(l.args, args), what);

      await sent({ rect: { left: 232, right: 8, top: 8, bottom: 8, radius: 8 }, animateMs: 0 }, 'the rect at 1280');
      await page.screenshot({ path: outputPath('core-stage-1280.png') });
      // Narrow: the sidebar folds, and the page slides with it.
      await page.setViewportSize({ width: 639, height: 800 });
      await sent({ rect: { left: 64, right: 8, top: 8, bottom: 8, radius: 8 }, animateMs: 240 }, 'the rect at 639');
      await page.screenshot({ path: outputPath('core-stage-639.png') });

      const settings = (await core.invoke('get_state')).settings;
      await core.invoke('update_settings', { settings: { ...settings, uiZoom: 1.25 } });
      await page.setViewportSize({ width: 1280, height: 800 });
      const before = core.invoked('set_layout').length;
      await page.reload({ waitUntil: 'load' });
      const zoomed = { rect: { left: 290, right: 10, top: 10, bottom: 10, radius: 10 }, animateMs: 0 };
      await sent(zoomed, 'the rect at uiZoom 1.25');
      assert.ok(core.invoked('set_layout').slice(before).some((a) => same(a, zoomed)));
      // The overlay and the backdrop went out beside it, once the state was read.
      await core.waitFor((l) => l.http_invoke === 'set_overlay', 'the overlay');
      await core.waitFor((l) => l.http_invoke === 'set_backdrop', 'the backdrop');
      // Whatever this core answers to the stage commands, the user is not told about it.
      assert.equal(await page.locator('.toast').count(), 0);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
