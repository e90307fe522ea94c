import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

// Every element of the selector whose content is wider or taller than its box: a label cut with no cue.
const cutLabels = (page, selector) =>
  page.locator(selector).evaluateAll((elements) =>
    elements
      .filter((el) => el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)
      .map((el) => el.textContent.trim() || el.getAttribute('aria-label')),
  );

describe('labels at 1280 and 639 pixels on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('keeps every label of the bars, lists, tiles and sidebar notes whole', async () => {
    // Safe mode and all sound muted give the sidebar two notes to fit into its compact form.
    const core = await startCore({ args: ['--', '--safe-mode'] });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      // With no services the sidebar's one row reads "Add service" right beside its plus.
      const row = page.locator('.sidebar .add-row');
      await row.waitFor();
      const gap = await row.evaluate((button) => {
        const plus = button.querySelector('.plus').getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(button.querySelector('.name'));
        return range.getBoundingClientRect().left - plus.right;
      });
      assert.ok(gap >= 0 && gap <= 16, `the label ${gap} pixels from its plus`);

      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      const settings = (await core.invoke('get_state')).settings;
      await core.invoke('update_settings', { settings: { ...settings, muteAll: true } });
      await page.reload({ waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      const widths = async (check) => {
        for (const width of [1280, 639]) {
          await page.setViewportSize({ width, height: 800 });
          await page.waitForFunction((w) => window.innerWidth === w, width);
          await check(width);
        }
        await page.setViewportSize({ width: 1280, height: 800 });
      };

      // The sidebar: its tools are line icons, its notes fit, expanded and compact.
      await widths(async (width) => {
        const tools = await page.locator('.sidebar .tools button').evaluateAll((buttons) =>
          buttons.map((b) => ({ name: b.getAttribute('aria-label'), text: b.innerText.trim(), icon: !!b.querySelector('svg') })),
        );
        assert.ok(tools.length >= 3);
        for (const tool of tools) assert.deepEqual([tool.name, tool.text, tool.icon], [tool.name, '', true]);
        assert.deepEqual(await cutLabels(page, '.sidebar .note'), [], `the notes at ${width}`);
        assert.equal(await page.locator('.sidebar .note').count(), 2);
        await page.screenshot({ path: outputPath(`core-layout-sidebar-${width}.png`) });
      });

      // Service details: the section bar shows every section, "Danger zone" too, with no scroll bar.
      await page.locator('.sidebar .service', { hasText: 'Local page' }).click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
      const bar = page.locator('.view').getByRole('navigation', { name: 'On this page' });
      await bar.getByRole('button', { name: 'Danger zone' }).waitFor();
      await widths(async (width) => {
        const fits = await bar.evaluate((nav) => {
          const box = nav.getBoundingClientRect();
          return {
            scrolls: nav.scrollWidth > nav.clientWidth,
            outside: [...nav.querySelectorAll('button')]
              .filter((b) => b.getBoundingClientRect().right > box.right + 1)
              .map((b) => b.textContent.trim()),
          };
        });
        assert.deepEqual(fits, { scrolls: false, outside: [] }, `the section bar at ${width}`);
        assert.deepEqual(await cutLabels(page, '.view .section-nav button'), []);
        await page.screenshot({ path: outputPath(`core-layout-details-${width}.png`) });
      });
      // Jumping to a section of the wrapped bar keeps its heading clear of the bar.
      await page.setViewportSize({ width: 639, height: 800 });
      await bar.getByRole('button', { name: 'Advanced' }).click();
      await page.waitForFunction(() => document.activeElement?.id === 'details-advanced');
      await page.waitForFunction(() => {
        const nav = document.querySelector('.view .section-nav').getBoundingClientRect();
        const heading = document.getElementById('details-advanced').getBoundingClientRect();
        return heading.top >= nav.bottom - 1;
      });
      await page.setViewportSize({ width: 1280, height: 800 });

      // Settings: the chosen entry of the list stays on one line, and the list keeps its place.
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      const list = page.getByRole('navigation', { name: 'Settings sections' });
      const entries = () =>
        list.locator('.section').evaluateAll((buttons) =>
          buttons.map((b) => ({ name: b.textContent.trim(), top: Math.round(b.getBoundingClientRect().top), height: Math.round(b.getBoundingClientRect().height) })),
        );
      // A smaller window gives the list less room (an entry may take two lines there), never a moving list.
      for (const width of [1280, 800]) {
        await page.setViewportSize({ width, height: 800 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        await list.getByRole('button', { name: 'General' }).click();
        await page.locator('.settings h2', { hasText: 'General' }).waitFor();
        const before = await entries();
        for (const name of ['Privacy and security', 'Notifications', 'Workspaces', 'Shortcuts']) {
          await list.getByRole('button', { name }).click();
          await page.locator('.settings h2', { hasText: name }).waitFor();
          assert.deepEqual(await entries(), before, `with ${name} chosen at ${width}`);
        }
        if (width === 1280) assert.equal(new Set(before.map((e) => e.height)).size, 1, 'one height for every entry');
        await list.getByRole('button', { name: 'Privacy and security' }).click();
        await page.screenshot({ path: outputPath(`core-layout-settings-${width}.png`) });
      }
      await page.setViewportSize({ width: 1280, height: 800 });

      // Add service: every tile shows its whole name and line.
      await page.keyboard.press('Control+Shift+O');
      await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
      await page.locator('.tile', { hasText: 'Microsoft Teams (free)' }).waitFor();
      // A tile's name holds the words it shows, its line under the name too.
      for (const name of ['Mattermost · Self-hosted', 'Lark · Your team’s address', 'Slack']) {
        assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
      }
      await widths(async (width) => {
        assert.deepEqual(await cutLabels(page, '.tile-name, .tile-sub'), [], `the tiles at ${width}`);
        assert.deepEqual(await cutLabels(page, '.view .section-nav button'), []);
        await page.screenshot({ path: outputPath(`core-layout-add-${width}.png`) });
      });
      assert.equal(added.name, 'Local page');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('draws every switch and chosen option under forced colours, each state apart', async () => {
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.emulateMedia({ forcedColors: 'active' });
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      const sections = page.getByRole('navigation', { name: 'Settings sections' });

      // The same control drawn before and after its state flips: the two pictures must differ.
      const flips = async (control, flip, settled) => {
        const before = await control.screenshot({ animations: 'disabled' });
        await flip();
        await settled();
        const after = await control.screenshot({ animations: 'disabled' });
        return !before.equals(after);
      };
      await sections.getByRole('button', { name: 'General' }).click();
      const tray = page.getByRole('switch', { name: 'Close to tray' });
      assert.equal(await tray.getAttribute('aria-checked'), 'true');
      assert.ok(
        await flips(tray, () => tray.click(), () => page.waitForFunction(() =>
          document.querySelector('[role="switch"][aria-label="Close to tray"]')?.getAttribute('aria-checked') === 'false')),
        'a switch on and off look the same',
      );
      await page.screenshot({ path: outputPath('core-forced-colours-general.png') });

      await sections.getByRole('button', { name: 'Appearance' }).click();
      const large = page.getByRole('radiogroup', { name: 'Icon size' }).getByRole('radio', { name: 'Large' });
      assert.ok(
        await flips(large, () => large.click(), () => page.waitForFunction(() =>
          document.querySelector('[role="radiogroup"][aria-label="Icon size"] [role="radio"][aria-checked="true"]')?.textContent.trim() === 'Large')),
        'an option chosen or not looks the same',
      );
      await page.screenshot({ path: outputPath('core-forced-colours-appearance.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
