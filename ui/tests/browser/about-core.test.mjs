import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, watchPage } from './setup.mjs';

describe('About against the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('shows the version the core answers app|version with', async () => {
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      // Not 'networkidle': the event stream stays open for as long as the page lives.
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'About' }).click();
      await core.waitFor((l) => l.http_invoke === 'app|version', 'the chrome asking for the version');
      const version = await core.invoke('app|version');
      assert.match(version, /^\d+\.\d+\.\d+$/);
      await page.getByText(`Version ${version}`, { exact: true }).waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
