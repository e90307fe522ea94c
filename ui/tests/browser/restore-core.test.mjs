import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

describe('restoring a backup on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  let folder;
  before(async () => {
    browser = await launchBrowser();
    folder = mkdtempSync(path.join(os.tmpdir(), 'ombrix-restore-'));
  });
  after(async () => {
    await browser?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('the file chosen in the dialog, its preview, the answer and the outcome toast', async () => {
    const file = path.join(folder, 'ombrix-backup-2026-12-01.json');
    const backup = {
      services: [
        { id: 'wiki-1', recipeId: 'custom', name: 'Team wiki', url: 'https://wiki.example.com/', workspaceIds: [], css: 'body { color: red }' },
      ],
      workspaces: [],
      settings: { theme: 'dark' },
    };
    writeFileSync(file, JSON.stringify(backup, null, 2));
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();

      await page.getByRole('button', { name: 'Restore a Ombrix backup…' }).click();
      await core.waitFor((l) => l.http_invoke === 'restore_backup', 'the restore call');
      core.send({ event: { dialog_answer: file } });

      const dialog = page.getByRole('dialog');
      await dialog.getByRole('heading', { name: 'Restore from this backup?' }).waitFor();
      const text = await dialog.innerText();
      assert.match(text, /Adds 1 service\./);
      assert.match(text, /Theme\s+System → Dark/);
      assert.match(text, /Team wiki\s+wiki\.example\.com\s+Custom CSS, 19 bytes/);
      assert.deepEqual(core.invoked('import_backup').map((a) => a.choice), ['preview']);
      await page.screenshot({ path: outputPath('core-restore-confirm.png') });

      await dialog.getByRole('button', { name: 'Import everything' }).click();
      await page.locator('.toast .text', { hasText: 'Restored 1 service and the settings from the backup.' }).waitFor();
      const state = await core.invoke('get_state');
      assert.deepEqual(
        state.services.map((s) => [s.name, s.url, s.css]),
        [['Team wiki', 'https://wiki.example.com/', 'body { color: red }']],
      );
      assert.equal(state.settings.theme, 'dark');
      await page.locator('.sidebar .service', { hasText: 'Team wiki' }).waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('says which services of the file its reading left out, in the preview and in the toast', async () => {
    const file = path.join(folder, 'ombrix-backup-2026-12-02.json');
    const good = (n) => ({ id: `good-${n}`, recipeId: 'custom', name: `Good ${n}`, url: `https://good${n}.example.com/` });
    const backup = {
      services: [
        good(1),
        { id: 'local', recipeId: 'custom', name: 'Local', url: 'file:///etc/passwd' },
        'not a service',
        good(2),
      ],
      workspaces: [],
    };
    writeFileSync(file, JSON.stringify(backup));
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
      await page.getByRole('button', { name: 'Restore a Ombrix backup…' }).click();
      await core.waitFor((l) => l.http_invoke === 'restore_backup', 'the restore call');
      core.send({ event: { dialog_answer: file } });

      const dialog = page.getByRole('dialog');
      await dialog.getByRole('heading', { name: 'Restore from this backup?' }).waitFor();
      const text = await dialog.innerText();
      assert.match(text, /Adds 2 services\./);
      assert.match(text, /Skips 2: Local \(no web address\); Service \(it can’t be read\)\./);

      await dialog.getByRole('button', { name: 'Import everything' }).click();
      await page
        .locator('.toast .text', {
          hasText: 'Restored 2 services from the backup. Skipped 2: Local (no web address), Service (it can’t be read).',
        })
        .waitFor();
      const state = await core.invoke('get_state');
      assert.deepEqual(state.services.map((s) => s.name), ['Good 1', 'Good 2']);
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });
});
