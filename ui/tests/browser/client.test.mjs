import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { outputPath, serveBuiltChrome, watchPage } from './setup.mjs';

// The chrome in preview mode: booting against its mock, which the tests steer.
describe('the chrome against its mock', () => {
  const chrome = serveBuiltChrome();

  // `prepare` runs in the page when the mock is made, before it answers anything.
  async function openChrome(prepare) {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    if (prepare) {
      await page.addInitScript(`window.__ombrixMockReady = ${prepare.toString()};`);
    }
    await page.goto(chrome.server.origin + '/', { waitUntil: 'networkidle' });
    // The mock is made when the start first asks it something, which a quiet network does not promise on a
    // busy machine.
    await page.waitForFunction(() => window.__ombrixMock !== undefined, null, { timeout: 30_000 });
    return { page, problems };
  }

  const sidebar = (page) => page.getByRole('complementary', { name: 'Services' });

  it('boots and shows the shell with the sample services', async () => {
    const { page, problems } = await openChrome();
    await sidebar(page).getByRole('button', { name: 'Team chat' }).waitFor();
    const names = await sidebar(page).getByRole('listitem').allTextContents();
    assert.deepEqual(
      names.map((n) => n.trim().replace(/\s+/g, ' ')),
      ['M Mail', 'T Team chat 3', 'C Calendar'],
    );
    assert.equal(await page.locator('[aria-current="page"] .name').textContent(), 'Mail');
    const calls = await page.evaluate(() => window.__ombrixMock.calls.map((c) => c.name));
    for (const name of ['set_ui_lang', 'is_locked', 'get_state', 'get_runtime', 'get_downloads', 'update_ready'])
      assert.ok(calls.includes(name), `${name} was not called`);
    await page.screenshot({ path: outputPath('chrome-preview.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("shows a command's error text unchanged", async () => {
    const { page, problems } = await openChrome();
    await page.evaluate(() =>
      window.__ombrixMock.override('activate_service', () => {
        throw 'Profile {id} is in use by 1234 other windows.';
      }),
    );
    await sidebar(page).getByRole('button', { name: 'Team chat' }).click();
    const toast = page.getByRole('alert');
    await toast.waitFor();
    assert.equal(
      (await toast.locator('.text').textContent()).trim(),
      'Couldn’t open Team chat: Profile {id} is in use by 1234 other windows.',
    );
    await toast.getByRole('button', { name: 'Try again' }).waitFor();
    await page.screenshot({ path: outputPath('chrome-error-toast.png') });
    const args = await page.evaluate(() => window.__ombrixMock.calls.filter((c) => c.name === 'activate_service'));
    assert.deepEqual(args.at(-1).args, { id: 'chat', focus: true });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('runs the whole start again on "Try again" without subscribing twice', async () => {
    const { page, problems } = await openChrome((mock) => {
      let first = true;
      mock.override('get_state', (args) => {
        if (!first) return structuredClone(mock.state);
        first = false;
        throw 'The state file is busy.';
      });
    });
    const card = page.getByRole('alert').filter({ hasText: 'Couldn’t load Ombrix' });
    await card.waitFor();
    const listensBefore = await page.evaluate(() => ({ ...window.__ombrixMock.listens }));
    assert.ok(Object.keys(listensBefore).length >= 17, JSON.stringify(listensBefore));
    assert.ok(Object.values(listensBefore).every((n) => n === 1), JSON.stringify(listensBefore));

    await card.getByRole('button', { name: 'Try again' }).click();
    await sidebar(page).getByRole('button', { name: 'Mail' }).waitFor();
    await card.waitFor({ state: 'detached' });
    const after = await page.evaluate(() => ({
      listens: { ...window.__ombrixMock.listens },
      stateReads: window.__ombrixMock.calls.filter((c) => c.name === 'get_state').length,
      lockReads: window.__ombrixMock.calls.filter((c) => c.name === 'is_locked').length,
    }));
    assert.deepEqual(after.listens, listensBefore);
    assert.ok(after.stateReads >= 2);
    assert.equal(after.lockReads, 2);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps a downloads event over a get_downloads answer that arrives after it', async () => {
    const { page, problems } = await openChrome((mock) => {
      window.__releaseDownloads = null;
      mock.override(
        'get_downloads',
        () => new Promise((resolve) => (window.__releaseDownloads = resolve)),
      );
    });
    await page.waitForFunction(() => typeof window.__releaseDownloads === 'function');
    const downloads = () => page.evaluate(() => window.__ombrixChrome.app.downloads.map((d) => d.id));
    await page.evaluate(() =>
      window.__ombrixMock.emit('downloads', [{ id: 'new', name: 'report.pdf', state: 'active' }]),
    );
    await page.evaluate(() => window.__releaseDownloads([{ id: 'old', name: 'report.pdf', state: 'done' }]));
    // The start asks for an open request only once every one of its first reads has been taken in.
    await page.waitForFunction(() => window.__ombrixMock.calls.some((c) => c.name === 'take_open_request'));
    assert.deepEqual(await downloads(), ['new']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('leaves a note toast up when a plain success arrives, and only announces the success', async () => {
    const { page, problems } = await openChrome();
    await sidebar(page).getByRole('button', { name: 'Mail' }).waitFor();
    const note = 'Ombrix can’t save your changes: the disk is full.';
    await page.evaluate((text) => window.__ombrixMock.emit('notice', text), note);
    const toast = page.locator('.toast');
    await toast.filter({ hasText: note }).waitFor();
    assert.equal(await toast.getAttribute('role'), null, 'a note is not an alert');
    await page.evaluate(() => window.__ombrixChrome.showToast('Settings saved.', true));
    await page.waitForFunction(() => document.querySelector('[aria-live="polite"]')?.textContent === 'Settings saved.');
    assert.equal((await toast.locator('.text').textContent()).trim(), note);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('panels in preview', () => {
  const chrome = serveBuiltChrome();

  it('opens a panel the core asks for, and comes back to the service when its code cannot be fetched', async () => {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
    const problems = await watchPage(page);
    await page.route(/\/assets\/Downloads-[\w-]+\.js$/, (route) => route.abort());
    await page.goto(chrome.server.origin + '/', { waitUntil: 'networkidle' });
    await page.getByRole('button', { name: 'Mail' }).waitFor();

    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'settings', section: 'about' }));
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.settingsSection), 'about');

    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'downloads' }));
    await page.getByRole('alert').filter({ hasText: 'Couldn’t open this panel' }).waitFor();
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'service');
    // The aborted fetch is the test's own doing; anything else would be a fault.
    assert.deepEqual(
      problems.filter((p) => !p.includes('Downloads-')),
      [],
    );
    await page.close();
  });
});
