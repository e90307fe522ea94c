import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

// The menu as the driver prints it, submenus inline, separators as "-".
const texts = (items) => items.flatMap((e) => (e === '-' ? ['-'] : e.items ? [`${e.text} ▸`, ...texts(e.items).map((t) => `  ${t}`)] : [e.text]));

describe('the sidebar against the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('moves a service with Alt+Arrow Down, sleeps one from the native menu and turns do not disturb off', async () => {
    const core = await startCore();
    try {
      // Service pages that finish loading 300 ms of the simulated clock after they start.
      core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
      const ids = {};
      for (const [name, host] of [['Notes', 'notes'], ['Chat', 'chat'], ['Mail', 'mail']]) {
        const added = await core.invoke('add_service', {
          service: { recipeId: 'custom', name, url: `https://${host}.example.com/` },
        });
        ids[name] = added.id;
      }
      const settings = (await core.invoke('get_state')).settings;
      await core.invoke('update_settings', { settings: { ...settings, dnd: true } });

      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      // Not 'networkidle': the event stream stays open for as long as the page lives.
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const item = (name) => page.locator('.sidebar .service', { hasText: name });
      await item('Mail').waitFor();
      // A press opens Chat; after a reload the chrome opens it again by itself.
      await item('Chat').click();
      await core.waitFor((l) => l.http_invoke === 'activate_service' && l.args.id === ids.Chat, 'Chat opened');
      const opened = core.invoked('activate_service').length;
      const reloaded = core.lines.length;
      await page.reload({ waitUntil: 'load' });
      await item('Mail').waitFor();
      await core.waitFor(
        (l) => l.http_invoke === 'activate_service' && core.invoked('activate_service').length > opened,
        'Chat opened again at start',
      );
      assert.deepEqual(core.invoked('activate_service').at(-1), { id: ids.Chat, focus: true });

      // Keyboard alone: the list's one stop, then Alt+Arrow Down.
      await item('Notes').focus();
      await page.keyboard.press('Alt+ArrowDown');
      const moved = await core.waitFor((l) => l.http_invoke === 'reorder_services', 'the new order');
      assert.deepEqual(moved.args.ids, [ids.Chat, ids.Notes, ids.Mail]);
      assert.deepEqual((await core.invoke('get_state')).services.map((s) => s.name), ['Chat', 'Notes', 'Mail']);
      await page.waitForFunction(() => document.querySelector('.live')?.textContent === 'Moved Notes below Chat');
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.service), ids.Notes);

      // The native menu of the awake, shown service.
      const awake = page.locator('.sidebar .service[aria-current="page"]');
      const awakeId = await awake.getAttribute('data-service');
      await page.waitForFunction(
        (id) => !document.querySelector(`[data-service="${id}"]`)?.getAttribute('aria-label')?.includes('asleep'),
        awakeId,
      );
      // Its page settles once the simulated clock moves: a sleep then is not one during the wake.
      const ready = (l) => l.event === 'runtime' && l.payload?.id === awakeId && l.payload.status === 'ready';
      // The driver reads each line once the program is quiet: two seconds in steps, well past the load.
      for (let i = 0; i < 8; i++) core.send({ advance_ms: 250 });
      await core.waitFor((l) => ready(l) && core.lines.indexOf(l) >= reloaded, 'the shown service ready');
      await awake.click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ inspect: 'popup_menu' });
      const shownMenu = (await core.waitFor((l) => 'popup_menu' in l && l.popup_menu?.open, 'the menu shown')).popup_menu;
      assert.equal(shownMenu.view, 'chrome');
      assert.deepEqual(texts(shownMenu.items), [
        'Reload', 'Sleep', 'Keep awake', '-', 'Turn off notifications', 'Mute sound', '-', 'Workspaces ▸',
        '  New workspace…', '-', 'Service details…', 'Set key…', 'Rename…', 'Duplicate (another account)', '-',
        'Open in browser', 'Copy URL', '-', 'Disable service', 'Remove service…',
      ]);
      await page.screenshot({ path: outputPath('core-sidebar-menu.png') });
      core.send({ event: { popup_menu: 'pick', text: 'Sleep' } });
      const slept = await core.waitFor((l) => l.http_invoke === 'hibernate_service', 'the sleep');
      assert.deepEqual(slept.args, { id: awakeId });
      await core.waitFor((l) => l.event === 'runtime' && l.payload?.id === awakeId && l.payload.status === 'hibernated', 'asleep')
;
      await page.waitForFunction((id) => document.querySelector(`[data-service="${id}"] .mark-asleep`), awakeId);

      // Do not disturb was on when the chrome started: its note turns it off.
      const note = page.locator('.sidebar [data-note="silence"]');
      await note.waitFor();
      assert.equal(await note.textContent(), 'Do not disturb is on');
      await note.click();
      await core.waitFor((l) => l.http_invoke === 'update_settings' && l.args.settings?.dnd === false, 'dnd off');
      assert.equal((await core.invoke('get_state')).settings.dnd, false);
      await note.waitFor({ state: 'detached' });
      await page.screenshot({ path: outputPath('core-sidebar.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('reorders the saved services with a quick drag, the release no click', async () => {
    const core = await startCore();
    try {
      const ids = {};
      for (const [name, host] of [['Notes', 'notes'], ['Chat', 'chat'], ['Mail', 'mail']]) {
        const added = await core.invoke('add_service', {
          service: { recipeId: 'custom', name, url: `https://${host}.example.com/` },
        });
        ids[name] = added.id;
      }
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const item = (name) => page.locator('.sidebar .service', { hasText: name });
      await item('Mail').waitFor();
      await item('Chat').click();
      await core.waitFor((l) => l.http_invoke === 'activate_service' && l.args.id === ids.Chat, 'Chat opened');
      const before = ids.Chat;
      const from = await item('Notes').boundingBox();
      const to = await item('Mail').boundingBox();
      await page.mouse.move(from.x + 40, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + 40, to.y + to.height - 4);
      await page.mouse.up();
      const moved = await core.waitFor((l) => l.http_invoke === 'reorder_services', 'the new order');
      assert.deepEqual(moved.args.ids, [ids.Chat, ids.Mail, ids.Notes]);
      assert.deepEqual((await core.invoke('get_state')).services.map((s) => s.name), ['Chat', 'Mail', 'Notes']);
      await page.waitForFunction(() => [...document.querySelectorAll('.sidebar .service .name')].map((e) => e.textContent).join() === 'Chat,Mail,Notes');
      // The service shown before the drag is shown again, and nothing opened its details.
      await page.waitForFunction((id) => document.querySelector('.sidebar .service[aria-current="page"]')?.dataset.service === id, before);
      assert.equal(await page.getByRole('heading', { name: 'Service details', level: 1 }).count(), 0);
      assert.equal(await page.locator('.sidebar .drop-before, .sidebar .drop-after, .sidebar .dragging').count(), 0);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
