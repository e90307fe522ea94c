import assert from 'node:assert/strict';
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
});
