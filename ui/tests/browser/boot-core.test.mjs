import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, watchPage } from './setup.mjs';

const MAIN_SCRIPT = /\/assets\/index-[\w-]+\.js$/;

// The entry page asks for the lock and the state before the chrome's script has loaded. The script is held
// back here until the core has answered those asks, so what happens in between is up to the test.
describe('the chrome’s first asks on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  async function openHeld(core) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    let release;
    const released = new Promise((resolve) => (release = resolve));
    await page.route(MAIN_SCRIPT, async (route) => {
      await released;
      await route.continue();
    });
    await page.goto(core.origin + '/', { waitUntil: 'commit' });
    for (let tries = 0; core.invoked('get_state').length === 0; tries++) {
      assert.ok(tries < 600, 'the entry page never asked for the state');
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    return { page, problems, release };
  }

  it('takes the early answers when nothing changed in between', async () => {
    const core = await startCore();
    try {
      const { page, problems, release } = await openHeld(core);
      release();
      await page.locator('.sidebar').waitFor();
      await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
      assert.equal(core.invoked('is_locked').length, 1, 'the lock was asked once');
      assert.equal(core.invoked('get_state').length, 1, 'the state was asked once');
      assert.deepEqual(problems, []);
    } finally {
      await core.stop();
    }
  });

  it('asks again and ends locked when the app locked after the early answers', async () => {
    const core = await startCore();
    try {
      await core.invoke('set_lock', { password: 'correct horse', current: null });
      const { page, problems, release } = await openHeld(core);
      // A listener of the test's own, placed on the page's host beside the entry page's, hears the same event.
      await page.evaluate(() => {
        window.__lockHeard = new Promise((resolve) => void window.__OMBRIX_HOST__.listen('lock', (message) => resolve(message.payload)));
      });
      await core.invoke('lock_app');
      assert.equal((await page.evaluate(() => window.__lockHeard)).on, true);
      release();
      await page.locator('.lock input[type="password"]').waitFor();
      assert.equal(core.invoked('is_locked').length, 2, 'the lock was asked again');
      assert.deepEqual(problems, []);
    } finally {
      await core.stop();
    }
  });
});
