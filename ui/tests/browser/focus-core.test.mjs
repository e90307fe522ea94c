import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

// The name of the focused element, or null when the focus fell to the page's body.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    return el.getAttribute('aria-label') || el.textContent.trim() || el.tagName;
  });

// The driver's web views by label, as it reports them now.
async function views(core) {
  const from = core.lines.length;
  core.send({ inspect: 'views' });
  const line = await core.waitFor((l) => core.lines.indexOf(l) >= from && 'views' in l, 'its views');
  return Object.fromEntries(line.views.map((v) => [v.label, v]));
}

// Until the view has the keyboard focus; the limit only catches a hang.
async function untilFocused(core, label) {
  for (let i = 0; i < 200; i++) {
    if ((await views(core))[label]?.focused) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`${label} never took the keyboard focus`);
}

describe('the focus after actions on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('lands on a named element after adding, arming a confirmation and closing a panel from the palette', async () => {
    const core = await startCore();
    try {
      core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });

      // Added from the empty sidebar's row, which goes away with the first service: the new item takes over.
      await page.locator('.sidebar .add-row').click();
      await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
      await page.locator('.tile.custom').click();
      await page.getByLabel('URL').fill('https://wiki.example.org/');
      await page.getByLabel('Name').fill('Wiki');
      await page.getByRole('button', { name: 'Add website' }).click();
      await core.waitFor((l) => l.http_invoke === 'activate_service', 'the new service shown');
      for (let i = 0; i < 12; i++) core.send({ advance_ms: 100 });
      await page.getByRole('heading', { name: 'Add custom website', level: 1 }).waitFor({ state: 'detached' });
      assert.match((await focused(page)) ?? 'the body', /^W Wiki/);
      const wiki = (await core.invoke('get_state')).services.find((s) => s.name === 'Wiki');
      assert.deepEqual(core.invoked('activate_service').at(-1), { id: wiki.id, focus: true });

      // The armed confirmations of Service details take the focus from the button they replace, and give it back.
      await page.locator('.sidebar .service', { hasText: 'Wiki' }).click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
      await page.getByRole('button', { name: 'Clear data…' }).click();
      assert.equal(await focused(page), 'Cancel');
      await page.getByRole('button', { name: 'Clear data', exact: true }).click();
      await core.waitFor((l) => l.http_invoke === 'clear_service_data', 'the clear asked for');
      await page.locator('.view').getByText('Cleared', { exact: true }).waitFor();
      assert.equal(await focused(page), 'Clear data…');
      await page.getByRole('button', { name: 'Remove…' }).click();
      assert.equal(await focused(page), 'Cancel');
      await page.screenshot({ path: outputPath('core-focus-remove-armed.png') });
      await page.keyboard.press('Enter');
      assert.equal(await focused(page), 'Remove…');
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor({ state: 'detached' });
      assert.notEqual(await focused(page), null);

      // A panel opened from the palette: the palette is gone when the panel closes.
      await page.keyboard.press('Control+Shift+P');
      const palette = page.getByRole('dialog', { name: 'Command palette' });
      await palette.waitFor();
      await page.keyboard.type('downloads');
      await page.waitForFunction(
        () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Downloads',
      );
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor({ state: 'detached' });
      assert.match((await focused(page)) ?? 'the body', /^W Wiki/);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  // Whether the window has the focus while the service is added.
  for (const inFront of [true, false]) {
    it(`gives a new service's page the keyboard once it shows, ${inFront ? 'at once' : 'when the window comes back'}`, async () => {
      const core = await startCore();
      try {
        core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
        if (inFront) core.send({ event: { window: 'focus_gained' } });
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
        const problems = await watchPage(page);
        await page.goto(core.origin + '/', { waitUntil: 'load' });
        await page.locator('.sidebar .add-row').click();
        await page.locator('.tile.custom').click();
        await page.getByLabel('URL').fill('https://wiki.example.org/');
        await page.getByLabel('Name').fill('Wiki');
        await page.getByRole('button', { name: 'Add website' }).click();
        await core.waitFor((l) => l.http_invoke === 'activate_service', 'the new service shown');
        for (let i = 0; i < 12; i++) core.send({ advance_ms: 100 });
        const wiki = (await core.invoke('get_state')).services.find((s) => s.name === 'Wiki');
        const label = `svc-${wiki.id}`;
        await core.waitFor((l) => l.log === `${wiki.id}: ready in 300 ms (first load)`, 'the page loaded');
        // A window in the back may give the page the keyboard within it now or when it comes back (closing the
        // Add view shows the page with the focus, whichever comes first); the user finds it there either way.
        if (!inFront) core.send({ event: { window: 'focus_gained' } });
        await untilFocused(core, label);
        // The chrome keeps its own focus on the new item, for when the keyboard comes back to it.
        assert.match((await focused(page)) ?? 'the body', /^W Wiki/);
        assert.deepEqual(problems, []);
        await page.close();
      } finally {
        await core.stop();
      }
    });
  }
});
