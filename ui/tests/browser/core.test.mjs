import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

async function openOn(browser, core) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const problems = await watchPage(page);
  // Every toast text, as it appears: a later toast may replace an earlier one before the test looks.
  await page.addInitScript(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      const text = document.querySelector('.toast .text')?.textContent;
      if (text && window.__toasts.at(-1) !== text) window.__toasts.push(text);
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  // Not 'networkidle': the event stream stays open for as long as the page lives.
  await page.goto(core.origin + '/', { waitUntil: 'load' });
  return { page, problems };
}

// Errors the core gives for what this build does not have yet are shown as toasts, not page errors.
const names = (page) => page.locator('.sidebar .service .name').allTextContents();

describe('the chrome on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('from the empty state: picks, adds, lists and activates the services', async () => {
    const core = await startCore();
    try {
      const settings = (await core.invoke('get_state')).settings;
      await core.invoke('update_settings', { settings: { ...settings, maxBackground: 2 } });
      const { page, problems } = await openOn(browser, core);
      await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
      // The simulated core reports an unsigned Windows build.
      await page.getByText('Windows warned you because Ombrix isn’t code-signed yet.', { exact: false }).waitFor();
      // The first tile, past the sidebar's stops.
      await page.locator('.welcome .pick').first().focus();
      await page.keyboard.press('Space');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Space');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Space');
      await page.getByText('WhatsApp and Slack stay awake; the rest sleep until opened.').waitFor();
      await page.screenshot({ path: outputPath('core-welcome.png') });
      await page.getByRole('button', { name: 'Add 3 services' }).press('Enter');
      await page.locator('.sidebar .service').nth(2).waitFor();
      assert.deepEqual(await names(page), ['WhatsApp', 'Slack', 'Gmail']);

      // Keep awake goes with update_service, for the two chat services only, right after the adds: the core
      // holds it once those calls have been answered.
      await core.waitFor((l) => l.http_invoke === 'update_service' && l.args.service.name === 'Slack', 'the options of Slack');
      let state = await core.invoke('get_state');
      for (let asked = 1; asked < 400 && state.services.filter((s) => s.keepAwake).length < 2; asked++) {
        await new Promise((resolve) => setTimeout(resolve, 25));
        state = await core.invoke('get_state');
      }
      assert.deepEqual(
        state.services.map((s) => [s.recipeId, s.name, s.url, s.keepAwake]),
        [
          ['whatsapp', 'WhatsApp', 'https://web.whatsapp.com/', true],
          ['slack', 'Slack', 'https://app.slack.com/client', true],
          ['gmail', 'Gmail', 'https://mail.google.com/', false],
        ],
      );
      const kept = core.invoked('update_service').map((a) => [a.service.name, a.service.keepAwake]);
      assert.deepEqual(kept, [
        ['WhatsApp', true],
        ['Slack', true],
      ]);
      const byName = Object.fromEntries(state.services.map((s) => [s.name, s]));
      const toasts = await page.evaluate(() => window.__toasts);
      assert.ok(!toasts.some((t) => t.includes('couldn’t save its options')), JSON.stringify(toasts));

      await page.locator('.sidebar .service', { hasText: 'Slack' }).click();
      const activation = await core.waitFor(
        (l) => l.http_invoke === 'activate_service' && l.args.id === byName.Slack.id,
        'the activation of Slack',
      );
      assert.equal(activation.args.focus, true);
      // The core makes it the active service and opens its view; the chrome shows no error for it.
      let active = null;
      for (let asked = 0; asked < 400 && active !== byName.Slack.id; asked++) {
        await new Promise((resolve) => setTimeout(resolve, 25));
        active = (await core.invoke('get_state')).activeService;
      }
      assert.equal(active, byName.Slack.id);
      // Its view is being built or is loading: it no longer sleeps.
      const slack = (await core.invoke('get_runtime')).find((r) => r.id === byName.Slack.id);
      assert.notEqual(slack.status, 'hibernated');
      const after = await page.evaluate(() => window.__toasts);
      assert.ok(!after.some((t) => t.startsWith('Couldn’t open')), JSON.stringify(after));
      await page.screenshot({ path: outputPath('core-added.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('adds a custom website, which gets its brand mark from the brand files under the policy', async () => {
    const core = await startCore();
    try {
      const { page, problems } = await openOn(browser, core);
      const fetched = [];
      page.on('requestfinished', (r) => fetched.push(new URL(r.url()).pathname));
      await page.getByRole('button', { name: 'Custom website' }).click();
      await page.getByRole('heading', { name: 'Add custom website', level: 1 }).waitFor();
      // The panel's header moves the window like a title bar, and a double click maximises it.
      await page.locator('.view .head h1').dblclick();
      await core.waitFor((l) => l.http_invoke === 'window|start_dragging', 'the drag call');
      await core.waitFor((l) => l.http_invoke === 'window|toggle_maximize', 'the maximise call');
      assert.equal(core.invoked('window|start_dragging').length, 1, 'the second press maximises instead');
      await page.getByLabel('URL').focus();
      await page.keyboard.type('https://signal.org/');
      // The brand icon of the typed address shows in the form's head.
      await page.locator('.form-head svg path').waitFor();
      await page.keyboard.press('Enter');
      await page.locator('.sidebar .service').first().waitFor();
      assert.deepEqual(await names(page), ['signal.org']);
      const [added] = core.invoked('add_service');
      assert.deepEqual([added.service.recipeId, added.service.url], ['custom', 'https://signal.org']);
      assert.equal(added.service.brand.color, '#3B45FD');
      const state = await core.invoke('get_state');
      assert.equal(state.services[0].brand.color, '#3B45FD');
      assert.ok(fetched.includes('/brands/s.json'));
      await page.locator('.sidebar .service svg path').waitFor();
      await page.screenshot({ path: outputPath('core-custom.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
