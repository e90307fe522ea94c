import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const EMPTY = { services: 0, workspaces: 0, existing: 0, skippedTotal: 0, skipped: [], settings: [], added: [], extras: 0, plainSites: null, siteServices: null };

// The core's side of an import in the preview: `preview` answers "preview", `result` the import itself, and
// `adds` (services) join the mock's state when the import runs.
function importAnswers(page, { preview, result = preview, adds = [] }) {
  return page.addInitScript(
    ({ preview, result, adds }) => {
      const first = window.__ombrixMockReady;
      window.__ombrixMockReady = (mock) => {
        first?.(mock);
        mock.override('restore_backup', () => '{"services":[]}');
        mock.override('ferdium_found', () => true);
        mock.override('import_ferdium', () => '{"services":[]}');
        const answer = (args) => {
          if (args.choice === 'preview') return structuredClone(preview);
          mock.state.services.push(...structuredClone(adds));
          return structuredClone(result);
        };
        mock.override('import_backup', answer);
        mock.override('import_ferdium_text', answer);
      };
    },
    { preview, result, adds },
  );
}

async function open(chrome, answers) {
  const opened = await openPreview(chrome, {}, { prepare: (p) => importAnswers(p, answers) });
  await opened.page.getByRole('heading', { name: 'Welcome to Ombrix' }).waitFor();
  return opened;
}

const dialog = (page) => page.getByRole('dialog');
const site = (id, name) => ({
  id,
  recipeId: 'custom',
  name,
  url: `https://${id}.example.com/`,
  workspaceIds: [],
  enabled: true,
  notifications: true,
  badge: true,
  keepAwake: false,
  muted: false,
  darkPages: false,
  private: false,
});

describe('restore and import dialogs (preview)', () => {
  const chrome = serveBuiltChrome();

  it('a backup that only changes settings: the confirmation by keyboard, then the outcome toast', async () => {
    const preview = { ...EMPTY, existing: 2, settings: [{ key: 'theme', from: 'system', to: 'dark' }, { key: 'hibernateAfterMinutes', from: 0, to: 30 }] };
    const { page, problems } = await open(chrome, { preview });
    const opener = page.getByRole('button', { name: 'Restore a Ombrix backup…' });
    await opener.click();
    await dialog(page).getByRole('heading', { name: 'Restore from this backup?' }).waitFor();
    const text = await dialog(page).innerText();
    assert.match(text, /2 already here\./);
    assert.match(text, /Settings it changes\s+Theme\s+System → Dark\s+Sleep after\s+Never → 30 min/);
    assert.match(text, /Take them only from a file you trust\./);
    assert.equal(await focusedLabel(page), 'Import without them');
    const order = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      order.push(await focusedLabel(page));
    }
    assert.deepEqual(order, ['Cancel', 'Import everything', 'Import without them', 'Cancel']);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedLabel(page), 'Import without them');
    await shot(page, 'import-confirm-backup.png');

    await page.getByRole('button', { name: 'Import everything' }).click();
    await until(page, () => window.__toasts.includes('Settings restored. Every service in that backup was already here.'));
    assert.equal(await dialog(page).count(), 0);
    assert.deepEqual((await calls(page, 'import_backup')).map((a) => a.choice), ['preview', 'everything']);
    assert.equal(await focusedLabel(page), 'Restore a Ombrix backup…', 'the focus is back where it was');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('Escape cancels the confirmation: nothing is imported and the focus returns', async () => {
    const preview = { ...EMPTY, services: 1, added: [{ name: 'Chat', host: 'chat.example.com', css: 2048, cssFetches: true, script: null, scriptOff: false, userAgent: null, openHosts: [] }], extras: 1 };
    const { page, problems } = await open(chrome, { preview });
    await page.getByRole('button', { name: 'Restore a Ombrix backup…' }).click();
    await dialog(page).getByText('Custom CSS, 2.0 KB, loads from the web').waitFor();
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.deepEqual((await calls(page, 'import_backup')).map((a) => a.choice), ['preview']);
    assert.equal(await focusedLabel(page), 'Restore a Ombrix backup…');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('nothing new and no Add link: no question, only the outcome', async () => {
    const cases = [
      [{ ...EMPTY, existing: 3 }, 'Everything in that file was already here.'],
      [EMPTY, 'There was nothing to import.'],
    ];
    for (const [preview, said] of cases) {
      const { page, problems } = await open(chrome, { preview });
      await page.getByRole('button', { name: 'Import from Ferdium…' }).click();
      await dialog(page).getByText('Ferdium found on this computer').waitFor();
      assert.equal(await focusedLabel(page), 'Choose export file');
      await page.keyboard.press('Enter');
      await until(page, (said) => window.__toasts.includes(said), said);
      assert.equal(await dialog(page).count(), 0);
      assert.deepEqual((await calls(page, 'import_ferdium_text')).map((a) => a.choice), ['preview', 'everything']);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('nine skipped: six listed and the rest counted; an Add link imports the rest, then opens Add service', async () => {
    const skipped = Array.from({ length: 9 }, (_, i) => ({ name: `Old ${i + 1}`, reason: 'no web address', recipe: i === 1 ? 'slack' : null }));
    const preview = { ...EMPTY, services: 1, skippedTotal: 9, skipped, added: [{ name: 'Wiki', host: 'wiki.example.com', css: null, cssFetches: false, script: null, scriptOff: false, userAgent: null, openHosts: [] }] };
    const { page, problems } = await open(chrome, { preview, adds: [site('wiki', 'Wiki')] });
    await page.getByRole('button', { name: 'Import from Ferdium…' }).click();
    await page.getByRole('button', { name: 'Choose export file' }).click();
    await dialog(page).getByRole('heading', { name: 'Import from this file?' }).waitFor();
    const listed = skipped.slice(0, 6).map((s) => `${s.name} (no web address)`).join('; ');
    assert.equal(await dialog(page).locator('.skipped').innerText(), `Skips 9: ${listed}; and 3 more.`);
    assert.match(await dialog(page).innerText(), /Each Add link first imports the rest of the file\./);
    await dialog(page).getByRole('button', { name: 'Add Old 2 with your address' }).click();
    await until(page, () => window.__toasts.some((t) => t.startsWith('Imported 1 service.')));
    assert.deepEqual((await calls(page, 'import_ferdium_text')).map((a) => a.choice), ['preview', 'without']);
    await page.getByRole('heading', { name: 'Add Slack' }).waitFor();
    assert.equal(await page.getByLabel('Name', { exact: true }).inputValue(), 'Old 2');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('after a Ferdium import: the sign-in queue, the badge card by keyboard, and Close remembered', async () => {
    const adds = [site('w1', 'Wiki'), site('w2', 'Board')];
    const result = { ...EMPTY, services: 2, existing: 1 };
    const { page, problems } = await open(chrome, { preview: { ...EMPTY, services: 2 }, result, adds });
    await page.getByRole('button', { name: 'Import from Ferdium…' }).click();
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.equal(await focusedLabel(page), 'Import from Ferdium…');
    assert.deepEqual(await calls(page, 'import_ferdium'), [], 'Escape closes the step without asking for a file');

    await page.getByRole('button', { name: 'Import from Ferdium…' }).click();
    await page.getByRole('button', { name: 'Choose export file' }).click();
    await page.getByRole('button', { name: 'Import without them' }).click();
    await until(page, () => window.__toasts.includes('Imported 2 services. 1 already here. Sign in next: Wiki.'));
    await dialog(page).getByRole('heading', { name: 'Pick the badge for your websites' }).waitFor();
    assert.deepEqual(await dialog(page).getByRole('button', { name: /^Pick the badge for / }).evaluateAll((els) => els.map((e) => e.getAttribute('aria-label'))), [
      'Pick the badge for Wiki',
      'Pick the badge for Board',
    ]);
    assert.equal(await focusedLabel(page), 'Close');
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Pick the badge for Wiki');
    await shot(page, 'badge-card.png');
    await page.getByRole('button', { name: 'Close' }).click();
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.equal(await page.evaluate(() => localStorage.getItem('ombrix-import-badges')), '1');
    assert.deepEqual(await page.evaluate(() => window.__ombrixChrome.sessionState.queue), ['w1', 'w2']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a refused file is the toast with the core’s text, and no question', async () => {
    const { page, problems } = await openPreview(chrome, { failures: { restore_backup: 'This backup was locked by an older Ombrix; it can’t be opened' } });
    await page.getByRole('button', { name: 'Restore a Ombrix backup…' }).click();
    await until(page, () => window.__toasts.includes('Couldn’t restore: This backup was locked by an older Ombrix; it can’t be opened'));
    assert.equal(await dialog(page).count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
