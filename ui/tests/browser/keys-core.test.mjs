import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

describe('the keyboard against the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('opens a remapped palette, runs a page’s key through the key map and opens Settings from the palette', async () => {
    const core = await startCore();
    try {
      core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
      const mail = await core.invoke('add_service', { service: { recipeId: 'custom', name: 'Mail', url: 'https://mail.example.com/' } });
      const settings = (await core.invoke('get_state')).settings;
      await core.invoke('update_settings', { settings: { ...settings, keyMap: { palette: 'mod+k' } } });

      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const item = page.locator('.sidebar .service', { hasText: 'Mail' });
      await item.waitFor();
      await item.click();
      await core.waitFor((l) => l.http_invoke === 'activate_service' && l.args.id === mail.id, 'Mail opened');
      // The view settles on the simulated clock and reaches the stage.
      for (let i = 0; i < 12; i++) core.send({ advance_ms: 100 });
      core.send({ event: { window: 'focus_gained' } });

      // The user's palette key, and not the default one.
      await page.keyboard.press('Control+K');
      const palette = page.getByRole('dialog', { name: 'Command palette' });
      await palette.waitFor();
      await page.screenshot({ path: outputPath('palette-core.png') });
      await page.keyboard.type('settings');
      await page.waitForFunction(
        () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Settings',
      );
      await page.keyboard.press('Enter');
      await palette.waitFor({ state: 'detached' });
      await page.locator('main h1', { hasText: 'Settings' }).waitFor();
      const settingsShown = core.lines.length;
      await page.keyboard.press('Escape');
      await page.locator('main h1', { hasText: 'Settings' }).waitFor({ state: 'detached' });
      // The core hands keys to the chrome only once it hears that nothing covers the service any more.
      await core.waitFor(
        (l) => l.http_invoke === 'set_overlay' && l.args.open === false && core.lines.indexOf(l) >= settingsShown,
        'the overlay closed',
      );

      // Ctrl+Shift+O pressed in the service page, which the page hands over: the core relays it and the chrome
      // opens Add service through the same shortcuts.
      const view = `svc-${mail.id}`;
      core.send({ event: { key: { view, code: 'KeyO', ctrl: true, shift: true } } });
      core.send({ id: 7, invoke: 'service_bridge', args: { msg: { kind: 'shortcut', combo: 'mod+shift+o' } }, from: view, origin: 'https://mail.example.com' });
      await core.waitFor((l) => l.event === 'shortcut' && l.payload === 'mod+shift+o', 'the page’s shortcut');
      await page.locator('main h1', { hasText: 'Add service' }).waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('stores a key recorded in Settings → Shortcuts in state.json, and none of the refused ones', async () => {
    const core = await startCore({ keep: true });
    let running = true;
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Shortcuts' }).click();
      const change = page.getByRole('button', { name: /^Change key for Find in page, now / });
      await change.click();
      await page.getByRole('button', { name: /^Change key for Find in page, now / }).filter({ hasText: 'Press keys…' }).waitFor();
      // Each refusal shows its message and recording goes on.
      for (const [keys, message] of [
        ['Control+J', 'Ctrl+J is already the key for Downloads.'],
        ['Control+C', 'Ctrl+C is kept for the system or Ombrix.'],
        ['k', 'Hold Ctrl or Alt with the key.'],
      ]) {
        await page.keyboard.press(keys);
        await page.locator('.toast .text', { hasText: message }).waitFor();
      }
      assert.deepEqual(core.invoked('update_settings'), []);
      await page.keyboard.press('Control+E');
      await change.filter({ hasText: 'Ctrl+E' }).waitFor();
      await core.waitFor((l) => l.http_invoke === 'update_settings', 'the recorded key saved');
      assert.deepEqual(
        core.invoked('update_settings').map((a) => a.settings.keyMap),
        [{ find: 'mod+e' }],
      );
      assert.deepEqual(problems, []);
      await page.close();
      running = false;
      await core.stop();

      // What the program wrote on its way out.
      const state = JSON.parse(readFileSync(core.statePath, 'utf8'));
      assert.deepEqual(state.settings.keyMap, { find: 'mod+e' });
    } finally {
      if (running) await core.stop();
      rmSync(core.root, { recursive: true, force: true });
    }
  });

  it('keeps a panel and what was typed when Escape is pressed in a field that holds text', async () => {
    const core = await startCore();
    try {
      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
      const details = page.getByRole('heading', { name: 'Service details', level: 1 });
      await details.waitFor();

      // Each field of Advanced, and Settings' new workspace name: the text stays, the focus goes to the heading.
      const typed = [
        ['#css', 'body { margin: 0 }'],
        ['#script', 'console.log(1)'],
        ['#openHosts', 'login.example.com'],
      ];
      for (const [field, text] of typed) {
        await page.locator(field).fill(text);
        await page.locator(field).press('Escape');
        assert.equal(await page.locator(field).inputValue(), text, field);
        assert.ok(await details.evaluate((h) => h === document.activeElement), `${field}: the focus on the heading`);
      }
      await page.screenshot({ path: outputPath('core-details-escape.png') });
      // With nothing typed in the focused element, Escape leaves the panel as before.
      await page.keyboard.press('Escape');
      await details.waitFor({ state: 'detached' });

      core.send({ event: { tray: 'pick', item: 'settings' } });
      const settings = page.getByRole('heading', { name: 'Settings', level: 1 });
      await settings.waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Workspaces' }).click();
      const name = page.locator('#ws-new-name');
      await name.fill('Clients');
      await name.press('Escape');
      assert.equal(await name.inputValue(), 'Clients');
      assert.ok(await settings.evaluate((h) => h === document.activeElement), 'the focus on the Settings heading');
      // An empty field gives Escape to the panel.
      await name.fill('');
      await name.press('Escape');
      await settings.waitFor({ state: 'detached' });
      assert.deepEqual(core.invoked('add_workspace'), []);
      // Nothing typed was saved either (the brand icon the chrome fills in is an update of its own).
      assert.deepEqual(core.invoked('update_service').filter((a) => a.service?.id === added.id && a.service.css), []);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
