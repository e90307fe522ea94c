import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

const REASON =
  'Access is denied because a policy of this computer keeps programs from starting when you sign in; ask whoever ' +
  'looks after this computer to allow it.';

describe('a toast on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // Whether the toast's text is drawn whole (nothing clipped) and the toast keeps clear of the panel's heading.
  const placement = (page) =>
    page.evaluate(() => {
      const toast = document.querySelector('.toast');
      const text = toast.querySelector('.text');
      const a = toast.getBoundingClientRect();
      const b = document.querySelector('main .view h1').getBoundingClientRect();
      return {
        text: text.textContent,
        whole: text.scrollWidth <= text.clientWidth && text.scrollHeight <= text.clientHeight,
        tooltip: toast.getAttribute('title'),
        overHeading: a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom,
      };
    });

  it('shows a long error whole, clear of the heading of every panel, at 1280 and 639 pixels', async () => {
    const core = await startCore();
    try {
      await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      core.send({ event: { registry: { fail_writes: REASON } } });
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'General' }).click();
      await page.getByRole('switch', { name: 'Launch at login' }).click();
      const toast = page.locator('.toast');
      await toast.waitFor();
      // The pointer resting on it keeps it up while the panels change under it.
      await toast.hover();

      const panels = [
        ['Settings', async () => undefined],
        ['Add custom website', async () => {
          await page.keyboard.press('Control+Shift+O');
          await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
          await page.locator('.tile.custom').focus();
          await page.keyboard.press('Enter');
        }],
        ['Downloads', () => page.keyboard.press('Control+J')],
        ['Service details', async () => {
          // The menu key on the service's item, so that the pointer stays where it is.
          await page.locator('.sidebar .service', { hasText: 'Local page' }).focus();
          const asked = core.invoked('menu|popup').length;
          await page.keyboard.press('ContextMenu');
          await core.waitFor((l) => l.http_invoke === 'menu|popup' && core.invoked('menu|popup').length > asked, 'the menu');
          core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
        }],
      ];
      for (const [title, open] of panels) {
        await open();
        await page.getByRole('heading', { name: title, level: 1 }).waitFor();
        for (const width of [1280, 639]) {
          await page.setViewportSize({ width, height: 800 });
          await page.waitForFunction((w) => window.innerWidth === w, width);
          const seen = await placement(page);
          assert.equal(seen.text, `Couldn’t turn on launch at login: ${REASON}`);
          assert.ok(seen.whole, `${title} at ${width}: the text is cut`);
          assert.equal(seen.tooltip, null, `${title} at ${width}: a tooltip outside the cut mode`);
          assert.ok(!seen.overHeading, `${title} at ${width}: the toast covers the heading`);
          await page.screenshot({ path: outputPath(`core-toast-${title.toLowerCase().replaceAll(' ', '-')}-${width}.png`) });
        }
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
