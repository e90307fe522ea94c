import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

describe('the Settings panel against the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // `time`: where the page's clock starts (the simulated core keeps a wall clock of its own).
  async function openChrome(core, time) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    if (time !== undefined) await page.clock.install({ time });
    await page.addInitScript(() => {
      window.__toasts = [];
      new MutationObserver(() => {
        const toast = document.querySelector('.toast .text')?.textContent;
        if (toast && window.__toasts.at(-1) !== toast) window.__toasts.push(toast);
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    // Not 'networkidle': the event stream stays open for as long as the page lives.
    await page.goto(core.origin + '/', { waitUntil: 'load' });
    await page.locator('.sidebar').waitFor();
    return { page, problems };
  }

  // Settings from the tray menu, then a section from the panel's list.
  async function openSettings(core, page, section) {
    core.send({ event: { tray: 'pick', item: 'settings' } });
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: section }).click();
    await page.locator('.settings h2', { hasText: section }).waitFor();
  }

  // The settings the core stores, once `check` holds for them.
  async function storedSettings(core, check) {
    for (let asked = 0; asked < 400; asked++) {
      const settings = (await core.invoke('get_state')).settings;
      if (check(settings)) return settings;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error('the core never stored the expected settings');
  }

  it('finds a row with Enter, saves a swatch and adds a workspace', async () => {
    const core = await startCore();
    try {
      const { page, problems } = await openChrome(core);
      await openSettings(core, page, 'General');
      const finder = page.getByRole('combobox', { name: 'Search settings' });
      await finder.fill('gpu');
      await finder.press('Enter');
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Use hardware acceleration');
      assert.equal(await page.locator('.settings h2').textContent(), 'Memory');

      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Appearance' }).click();
      await page.getByRole('radio', { name: 'Blue' }).click();
      const settings = await storedSettings(core, (s) => s.accent === '#3b82f6');
      assert.equal(settings.systemAccent, false);
      // The simulated platform is Windows: its wording.
      await page.getByRole('radio', { name: 'Use the Windows accent colour' }).waitFor();

      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Workspaces' }).click();
      await page.getByRole('textbox', { name: 'New workspace' }).fill('Clients');
      await page.getByRole('button', { name: 'Add workspace' }).click();
      await page.getByRole('textbox', { name: 'Clients workspace name' }).waitFor();
      const workspaces = (await core.invoke('get_state')).workspaces;
      assert.deepEqual(
        workspaces.map((w) => [w.name, w.color]),
        [['Clients', '#4f8cff']],
      );
      await page.screenshot({ path: outputPath('settings-core.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('pauses from the native Pause menu and resumes with Off', async () => {
    const core = await startCore();
    try {
      // The core's own time, read off a pause of one hour, given to the page as its clock.
      const probe = await core.invoke('pause_notifications', { kind: 'hour' });
      const now = probe.dndUntil - 3_600_000;
      await core.invoke('pause_notifications', {});
      const { page, problems } = await openChrome(core, now);
      await openSettings(core, page, 'Notifications');
      await page.getByRole('button', { name: 'Pause notifications for a while' }).click();
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ inspect: 'popup_menu' });
      const menu = (await core.waitFor((l) => 'popup_menu' in l && l.popup_menu?.open, 'the menu shown')).popup_menu;
      assert.deepEqual(
        menu.items.map((e) => e.text),
        ['For 1 hour', 'For 3 hours', menu.items[2].text, 'Until tomorrow'],
      );
      assert.match(menu.items[2].text, /^Until /);
      core.send({ event: { popup_menu: 'pick', text: 'For 1 hour' } });
      // The probe's two calls came first.
      await core.waitFor(() => core.invoked('pause_notifications').length === 3, 'the pause');
      assert.deepEqual(core.invoked('pause_notifications')[2], { kind: 'hour' });
      const settings = await storedSettings(core, (s) => typeof s.dndUntil === 'number');
      assert.equal(settings.dnd, false);
      await page.locator('.settings').getByText(/^Paused until .*, then notifications come back/).waitFor();
      await page.getByRole('radio', { name: /^Until / }).waitFor();

      await page.getByRole('radio', { name: 'Off', exact: true }).click();
      await core.waitFor(
        () => core.invoked('pause_notifications').length === 4 && !('kind' in core.invoked('pause_notifications')[3]),
        'the resume',
      );
      await storedSettings(core, (s) => s.dndUntil === undefined || s.dndUntil === null);
      await page.getByText('Silence notifications. Unread counts keep updating.').waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('shows launch at login off again when the system refuses it', async () => {
    const core = await startCore();
    try {
      core.send({ event: { registry: { fail_writes: 'Access is denied.' } } });
      const { page, problems } = await openChrome(core);
      await openSettings(core, page, 'General');
      const launch = page.getByRole('switch', { name: 'Launch at login' });
      assert.equal(await launch.getAttribute('aria-checked'), 'false');
      await launch.click();
      await core.waitFor((l) => l.http_invoke === 'update_settings' && l.args.settings.launchAtLogin === true, 'the save');
      // The core stores the refusal, says so and asks the chrome to read the state again.
      await page.waitForFunction(() => document.querySelector('[role="switch"][aria-label="Launch at login"]')?.getAttribute('aria-checked') === 'false');
      await page.waitForFunction(() => window.__toasts.some((t) => t.startsWith('Couldn’t turn on launch at login')));
      assert.equal((await core.invoke('get_state')).settings.launchAtLogin, false);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
