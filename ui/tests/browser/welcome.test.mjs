import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

describe('the welcome screen (preview)', () => {
  const chrome = serveBuiltChrome();

  it('picks by keyboard, keeps chat awake within maxBackground and names it in the memory line', async () => {
    const { page, problems } = await openPreview(chrome, { settings: { maxBackground: 2 } });
    await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
    assert.equal(await page.locator('.welcome img.app-icon').evaluate((img) => img.naturalWidth > 0), true);
    const tiles = await page.locator('.welcome .pick').allTextContents();
    assert.deepEqual(
      tiles.map((t) => t.trim()),
      ['WhatsApp', 'Slack', 'Gmail', 'Discord', 'Telegram', 'Microsoft Teams', 'Outlook'],
    );
    // The keyboard goes through the sidebar (its one row, the tools, its edge), then to the first tile.
    const stops = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      stops.push(await focusedLabel(page));
    }
    assert.deepEqual(stops, ['Add service', 'Add service', 'Collapse sidebar', 'Search', 'Settings', 'Resize sidebar']);
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'WhatsApp');
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    assert.deepEqual(await page.locator('.welcome .pick[aria-pressed="true"]').allTextContents().then((l) => l.map((t) => t.trim())), [
      'WhatsApp',
      'Slack',
      'Gmail',
    ]);
    await page.getByText('WhatsApp and Slack stay awake; the rest sleep until opened.').waitFor();
    await page.getByText('Press Ctrl+Shift+P anytime to search.').waitFor();
    await shot(page, 'welcome-picked.png');

    // Past the other tiles the add button comes next.
    for (let i = 0; i < 5; i++) await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Add 3 services');
    await page.keyboard.press('Enter');
    await page.locator('.sidebar .service').nth(2).waitFor();
    assert.deepEqual(
      (await calls(page, 'add_service')).map((a) => [a.service.recipeId, a.service.name, a.service.url]),
      [
        ['whatsapp', 'WhatsApp', 'https://web.whatsapp.com/'],
        ['slack', 'Slack', 'https://app.slack.com/client'],
        ['gmail', 'Gmail', 'https://mail.google.com/'],
      ],
    );
    const awake = (await calls(page, 'update_service')).filter((a) => a.service.keepAwake).map((a) => a.service.name);
    assert.deepEqual(awake, ['WhatsApp', 'Slack']);
    assert.deepEqual((await calls(page, 'activate_service')).map((a) => a.id), ['svc1']);
    await until(page, () => document.querySelector('.live')?.textContent === 'Added 3 services');
    assert.deepEqual(await page.locator('.sidebar .service .name').allTextContents(), ['WhatsApp', 'Slack', 'Gmail']);
    assert.equal(await page.locator('.welcome').count(), 0);
    await shot(page, 'welcome-added.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('leaves the failed tiles picked and says which failed and why', async () => {
    const { page, problems } = await openPreview(chrome);
    await page.evaluate(() => {
      window.__ombrixMock.override('add_service', (args) => {
        if (args.service.recipeId === 'slack') throw 'the state file is locked';
        return { ...args.service, id: 'w1', notifications: true, keepAwake: false };
      });
    });
    await page.getByRole('button', { name: 'WhatsApp' }).press('Space');
    await page.getByRole('button', { name: 'Slack' }).press('Space');
    await page.getByRole('button', { name: 'Add 2 services' }).press('Enter');
    await page.getByText('Couldn’t add Slack: the state file is locked').waitFor();
    assert.deepEqual(await page.locator('.welcome .pick[aria-pressed="true"]').allTextContents().then((l) => l.map((t) => t.trim())), [
      'Slack',
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows the code-signing line only for an unsigned Windows build', async () => {
    const line = 'Windows warned you because Ombrix isn’t code-signed yet. Updates are still checked with Ombrix’s own key.';
    for (const [extra, shown] of [
      [{ platform: 'windows', codesigned: false }, 1],
      [{ platform: 'windows', codesigned: true }, 0],
      [{ platform: 'linux', codesigned: false }, 0],
      [{ platform: 'linux' }, 0],
    ]) {
      const { page } = await openPreview(chrome, { extra });
      await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
      assert.equal(await page.getByText(line).count(), shown, JSON.stringify(extra));
      await page.close();
    }
  });

  it('after the first service is ready, the first-use tip shows once per installation', async () => {
    const { page, problems } = await openPreview(chrome);
    const tip = 'Right-click a service for sleep, mute and more · Ctrl+Shift+P searches everything';
    await page.getByRole('button', { name: 'Gmail' }).press('Space');
    await page.getByRole('button', { name: 'Add Gmail' }).press('Enter');
    await page.locator('.sidebar .service').first().waitFor();
    await until(page, () => document.querySelector('.live')?.textContent === 'Added 1 service');
    const tipToast = page.locator('.toast .text', { hasText: tip });
    assert.equal(await tipToast.count(), 0, 'not before the service is ready');
    await page.evaluate(() => window.__ombrixMock.emit('runtime', { id: 'svc1', status: 'ready' }));
    await tipToast.waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('ombrix-first-hint')), '1');
    // Next start, an empty state again: the tip has been seen.
    await page.reload({ waitUntil: 'networkidle' });
    await page.getByRole('button', { name: 'Slack' }).press('Space');
    await page.getByRole('button', { name: 'Add Slack' }).press('Enter');
    await page.locator('.sidebar .service').first().waitFor();
    // The chrome reacts within the task that delivers the event; the next frame shows whatever it drew.
    await page.evaluate(async () => {
      window.__ombrixMock.emit('runtime', { id: 'svc1', status: 'ready' });
      await new Promise(requestAnimationFrame);
    });
    assert.equal(await tipToast.count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('"Start Ombrix when I sign in" is saved once the services exist', async () => {
    const { page, problems } = await openPreview(chrome, { settings: { launchAtLogin: false } });
    await page.getByLabel('Start Ombrix when I sign in').check();
    assert.deepEqual(await calls(page, 'update_settings'), []);
    await page.getByRole('button', { name: 'Telegram' }).press('Space');
    await page.getByRole('button', { name: 'Add Telegram' }).press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_settings'));
    const [saved] = await calls(page, 'update_settings');
    assert.equal(saved.settings.launchAtLogin, true);
    await until(page, () => window.__said.includes('Ombrix will start when you sign in'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opening Add service from the welcome screen moves the focus in, and Escape brings it back', async () => {
    const { page, problems } = await openPreview(chrome);
    const browse = page.getByRole('button', { name: 'Browse all services' });
    await browse.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Search services');
    assert.equal(await page.locator('.view').getAttribute('aria-label'), 'Add service');
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.view'));
    assert.equal(await focusedLabel(page), 'Browse all services');
    // Custom website opens the form with the address first.
    await page.getByRole('button', { name: 'Custom website' }).press('Enter');
    await page.getByRole('heading', { name: 'Add custom website', level: 1 }).waitFor();
    await until(page, () => document.activeElement?.id === 'add-url');
    await page.getByText('Any website works here, and it gets its own sign-in.').waitFor();
    await shot(page, 'add-custom-form.png');
    // Back returns to the catalogue rather than closing the panel.
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });
});
