import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

describe('the card on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('follows the runtime of a service from asleep to loading and back to sleep', async () => {
    const core = await startCore();
    try {
      const added = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
      });
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      // Not 'networkidle': the event stream stays open for as long as the page lives.
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const card = page.getByRole('region', { name: 'Service view' });
      await card.getByText('Choose a service from the sidebar.').waitFor();
      // get_state says whether the page can be cut around a toast; the simulated desktop can.
      assert.equal((await core.invoke('get_state')).cutOut, true);

      await page.locator('.sidebar .service', { hasText: 'Local page' }).click();
      // The card shows the face of the status the core reports: loading, or ready inside the program (the
      // simulated page may finish before the chrome looks).
      const faces = { loading: 'Loading Local page…', ready: 'Local page' };
      let face = '';
      for (let asked = 0; asked < 400; asked++) {
        const status = (await core.invoke('get_runtime')).find((r) => r.id === added.id)?.status;
        const text = (await card.innerText()).trim();
        if (status in faces && text === faces[status]) {
          face = status;
          break;
        }
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
      assert.ok(face, `the card: ${await card.innerText()}`);
      await page.screenshot({ path: outputPath('core-card-awake.png') });

      await core.invoke('hibernate_service', { id: added.id });
      await card.getByText('Ombrix unloaded it to save memory. Waking it reloads the page.').waitFor();
      await page.screenshot({ path: outputPath('core-card-asleep.png') });
      // Wake is there; what the wake does on this core is the services' own test (its answer waits on the
      // simulated clock, which only the scenario driver's lines move).
      assert.equal(await card.getByRole('button', { name: 'Wake' }).count(), 1);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('in safe mode loads no service at start, not even the last one shown, until Wake', async () => {
    let core = await startCore({ keep: true });
    const root = core.root;
    let running = true;
    try {
      core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
      const mail = await core.invoke('add_service', {
        service: { recipeId: 'custom', name: 'Mail', url: 'https://mail.example.com/', workspaceIds: [] },
      });
      let page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      let problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Mail' }).click();
      await core.waitFor((l) => l.http_invoke === 'activate_service' && l.args.id === mail.id, 'Mail opened');
      for (let i = 0; i < 12; i++) core.send({ advance_ms: 100 });
      // A normal start shows the service that was on screen, with no click: what safe mode must not do.
      const opened = core.invoked('activate_service').length;
      await page.reload({ waitUntil: 'load' });
      await core.waitFor(
        (l) => l.http_invoke === 'activate_service' && core.invoked('activate_service').length > opened,
        'the last service shown again at start',
      );
      assert.deepEqual(problems, []);
      await page.close();
      running = false;
      await core.stop();

      core = await startCore({ root, args: ['--', '--safe-mode'] });
      running = true;
      core.send({ event: { page: { url: 'https://', load_ms: 300, title: 'A page' } } });
      assert.equal((await core.invoke('get_state')).activeService, mail.id);
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      const card = page.getByRole('region', { name: 'Service view' });
      await card.getByText('In safe mode nothing loads until you wake it.').waitFor();
      await core.waitFor((l) => l.http_invoke === 'take_open_request', 'the start-up past its open request');
      await page.locator('.sidebar').getByRole('button', { name: 'Safe mode is on. Open Settings' }).waitFor();
      await page.screenshot({ path: outputPath('core-card-safe-mode.png') });
      assert.deepEqual(core.invoked('activate_service'), []);
      // Only the chrome's own view lives: no service page was built behind the card.
      const views = core.lines.length;
      core.send({ inspect: 'views' });
      const live = await core.waitFor((l) => 'views' in l && core.lines.indexOf(l) >= views, 'the live views');
      assert.deepEqual(live.views.map((v) => v.label), ['chrome']);

      const woken = core.lines.length;
      await card.getByRole('button', { name: 'Wake' }).click();
      await core.waitFor((l) => l.http_invoke === 'activate_service', 'Wake loading it');
      assert.deepEqual(core.invoked('activate_service').map((a) => a.id), [mail.id]);
      assert.ok(core.lines.findIndex((l) => l.http_invoke === 'activate_service') >= woken);
      for (let i = 0; i < 12; i++) core.send({ advance_ms: 100 });
      await card.getByText('In safe mode nothing loads until you wake it.').waitFor({ state: 'detached' });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      if (running) await core.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
