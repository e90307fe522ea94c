import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

describe('details and downloads on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  async function openChrome(core) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    // Not 'networkidle': the event stream stays open for as long as the page lives.
    await page.goto(core.origin + '/', { waitUntil: 'load' });
    return { page, problems };
  }

  it('saves the advanced form into state.json, clears data when confirmed and lists the kept downloads with sizes', async () => {
    let core = await startCore({ keep: true });
    let running = true;
    const root = core.root;
    try {
      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      let { page, problems } = await openChrome(core);
      const item = page.locator('.sidebar .service', { hasText: 'Local page' });
      await item.click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();

      await page.locator('#url').fill('local.example.com/app');
      await page.locator('#userAgent').fill('  Agent/7  ');
      await page.locator('#css').fill('body { margin: 0 }');
      await page.locator('#openHosts').fill('login.example.com\n\nsso.example.com');
      await page.locator('#unreadSelector').fill('.count');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByLabel('Advanced').getByText('Saved', { exact: true }).waitFor();

      await page.getByRole('button', { name: 'Clear data…' }).click();
      await page.getByRole('button', { name: 'Clear data', exact: true }).click();
      await core.waitFor((l) => l.http_invoke === 'clear_service_data', 'the clear asked for');
      assert.deepEqual(core.invoked('clear_service_data'), [{ id: added.id }]);
      await page.locator('.view').getByText('Cleared', { exact: true }).waitFor();
      await page.screenshot({ path: outputPath('core-details-advanced.png') });
      assert.deepEqual(problems, []);
      await page.close();
      running = false;
      await core.stop();

      // What the program wrote on its way out.
      const state = JSON.parse(readFileSync(core.statePath, 'utf8'));
      const stored = state.services.find((s) => s.id === added.id);
      assert.deepEqual(
        [stored.url, stored.userAgent, stored.css, stored.openHosts, stored.unreadSelector],
        ['https://local.example.com/app', 'Agent/7', 'body { margin: 0 }', ['login.example.com', 'sso.example.com'], '.count'],
      );

      // A history of two finished downloads (the program keeps only those of services it still has).
      const now = Date.now();
      state.downloads = [
        { name: 'old.zip', path: `${root}/old.zip`, size: 1_500, finished: now - 60_000, service: added.id },
        { name: 'report.pdf', path: `${root}/report.pdf`, size: 2_500_000, finished: now, service: added.id },
      ];
      writeFileSync(core.statePath, JSON.stringify(state));
      // The files are there, as the program checks.
      for (const d of state.downloads) writeFileSync(d.path, Buffer.alloc(d.size));
      core = await startCore({ root });
      running = true;
      ({ page, problems } = await openChrome(core));
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      await page.getByRole('button', { name: 'Downloads', exact: true }).click();
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
      await page.locator('[data-row]').first().waitFor();
      const rows = await page.locator('[data-row]').evaluateAll((list) =>
        list.map((r) => [r.querySelector('.name').textContent, r.querySelector('.line').textContent.split(' · ').slice(0, 2)]),
      );
      assert.deepEqual(rows, [
        ['report.pdf', ['Local page', '2.5 MB']],
        ['old.zip', ['Local page', '2 KB']],
      ]);
      await page.screenshot({ path: outputPath('core-downloads-history.png') });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      if (running) await core.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('wakes an asleep service before it asks the core to try its download again', async () => {
    const core = await startCore({ env: { XDG_DOWNLOAD_DIR: '@root@/Downloads' } });
    try {
      core.send({ event: { page: { url: 'https://local.example.com/', load_ms: 300 } } });
      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      const view = `svc-${added.id}`;
      const { page, problems } = await openChrome(core);
      await page.locator('.sidebar .service', { hasText: 'Local page' }).click();
      // The simulated clock moves on until the line is printed; the minute only ends a hang.
      const settle = async (what, match) => {
        const hang = Date.now() + 60_000;
        while (!core.lines.some(match) && Date.now() < hang) {
          core.send({ advance_ms: 100 });
          await new Promise((resolve) => setTimeout(resolve, 25));
        }
        return core.waitFor(match, what);
      };
      await settle('the service ready', (l) => l.event === 'runtime' && l.payload?.id === added.id && l.payload.status === 'ready');

      core.send({
        event: { download: { view, url: 'https://local.example.com/f/report.pdf', path: `${core.root}/engine/report.pdf`, total: 1000 } },
      });
      const op = (await core.waitFor((l) => 'download_op' in l, 'the download started')).download_op;
      assert.equal(op.allowed, true);
      core.send({ event: { download_progress: { op: op.op, received: 100 } } });
      core.send({ event: { download_end: { op: op.op, state: 'interrupted', reason: 12 } } });
      await core.invoke('hibernate_service', { id: added.id });
      await settle('the service asleep', (l) => l.event === 'runtime' && l.payload?.id === added.id && l.payload.status === 'hibernated');
      // The chrome has heard it too: its sidebar dims the icon of a service that sleeps.
      await page.locator('.sidebar .service', { hasText: 'Local page' }).locator('.icon.dim').waitFor();

      await page.getByRole('button', { name: /^Downloads/ }).click();
      const retry = page.getByRole('button', { name: 'Try report.pdf again' });
      await retry.waitFor();
      const before = core.lines.length;
      await retry.click();
      const woken = await core.waitFor(
        (l) => l.http_invoke === 'activate_service' && core.lines.indexOf(l) >= before,
        'the wake asked for',
      );
      assert.deepEqual(woken.args, { id: added.id, focus: false });
      assert.equal(core.lines.slice(before).some((l) => l.http_invoke === 'retry_download'), false);
      // Only the load needs the clock; the chrome asks for the retry once it hears the page is ready.
      await settle(
        'the service awake again',
        (l) => l.event === 'runtime' && l.payload?.id === added.id && l.payload.status === 'ready' && core.lines.indexOf(l) >= before,
      );
      const asked = await core.waitFor((l) => l.http_invoke === 'retry_download' && core.lines.indexOf(l) >= before, 'the retry asked for');
      assert.ok(core.lines.indexOf(asked) > core.lines.indexOf(woken));
      assert.deepEqual(core.lines.slice(before).filter((l) => l.http_invoke === 'retry_download').map((l) => l.args), [asked.args]);
      assert.equal(await page.evaluate(() => document.querySelector('h1')?.textContent), 'Downloads');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('names where the files are, and stops saying a file is shown in its folder when showing it failed', async () => {
    let core = await startCore({ keep: true });
    let running = true;
    const root = core.root;
    try {
      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      running = false;
      await core.stop();
      const state = JSON.parse(readFileSync(core.statePath, 'utf8'));
      const chosen = `${root}/Chosen`;
      mkdirSync(chosen);
      state.settings.downloadDir = chosen;
      const now = Date.now();
      // A program Ombrix doesn't open (shown in its folder instead) and a document it does.
      state.downloads = [
        { name: 'setup.exe', path: `${chosen}/setup.exe`, size: 2_000, finished: now - 60_000, service: added.id },
        { name: 'report.pdf', path: `${chosen}/report.pdf`, size: 2_000, finished: now, service: added.id },
      ];
      writeFileSync(core.statePath, JSON.stringify(state));
      for (const d of state.downloads) writeFileSync(d.path, Buffer.alloc(d.size));
      core = await startCore({ root });
      running = true;
      core.send({ event: { fail_opener: 'The file manager is not installed.' } });
      const { page, problems } = await openChrome(core);
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      await page.getByRole('button', { name: 'Downloads', exact: true }).click();
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
      const setup = page.locator('[data-row]', { hasText: 'setup.exe' });
      await setup.waitFor();
      const saysShown = (shown) =>
        page.waitForFunction((shown) => {
          const row = [...document.querySelectorAll('[data-row]')].find((r) => r.textContent.includes('setup.exe'));
          return row?.querySelector('.line').textContent.includes('Shown in its folder') === shown;
        }, shown);

      assert.equal(await page.getByRole('button', { name: 'Open folder' }).getAttribute('title'), chosen);
      assert.equal(await page.locator('[data-row]', { hasText: 'report.pdf' }).locator('.name').getAttribute('title'), `${chosen}/report.pdf`);
      assert.match(await setup.locator('.line').textContent(), / · Shown in its folder · /);

      await setup.locator('.name').click();
      await page.locator('.toast .text', { hasText: 'Couldn’t open it: The file manager is not installed.' }).waitFor();
      await saysShown(false);
      assert.doesNotMatch(await setup.locator('.line').textContent(), /Shown in its folder/);
      await page.screenshot({ path: outputPath('core-downloads-show-failed.png') });

      // Once showing it works, the line says so again.
      core.send({ event: { fail_opener: '' } });
      await page.getByRole('button', { name: 'Show setup.exe in folder', exact: true }).click();
      await saysShown(true);
      const seen = core.lines.length;
      core.send({ inspect: 'opened' });
      const opened = (await core.waitFor((l) => 'opened' in l && core.lines.indexOf(l) >= seen, 'what was opened')).opened;
      // Both asks went to the system: the name's (refused) and the button's.
      assert.deepEqual(opened, [{ reveal: `${chosen}/setup.exe` }, { reveal: `${chosen}/setup.exe` }]);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      if (running) await core.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
