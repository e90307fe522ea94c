import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

// Seeds the core's list (oldest first) and opens the panel.
async function openDownloads(page, list) {
  await page.evaluate((list) => {
    const mock = window.__ombrixMock;
    mock.downloadsList = list;
    mock.override('get_downloads', () => structuredClone(mock.downloadsList));
    window.__ombrixChrome.openView('downloads');
  }, list);
  await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
}

function rowNames(page) {
  return page.locator('[data-row] .name').allTextContents();
}

const done = (id, extra = {}) => ({ id, name: `${id}.pdf`, state: 'done', service: 'mail', total: 1_500, finished: Date.now(), ...extra });
const running = (id, extra = {}) => ({ id, name: `${id}.zip`, state: 'active', service: 'mail', received: 999, total: 2_500_000, ...extra });

describe('the Downloads panel (preview)', () => {
  const chrome = serveBuiltChrome();

  it('lists running entries first, newest first, with sizes, progress and the buttons of each state', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')] });
    await openDownloads(page, [
      done('first'),
      running('going'),
      { id: 'broken', name: 'broken.iso', state: 'failed', service: 'gone', reason: 'Network error', retry: 'now' },
      done('last', { total: 2_500_000 }),
    ]);
    assert.deepEqual(await rowNames(page), ['going.zip', 'last.pdf', 'broken.iso', 'first.pdf']);
    assert.equal(await page.getByRole('heading', { level: 1 }).locator('..').locator('.sub').textContent(), '4 files');
    const lines = await page.locator('[data-row] .line').allTextContents();
    assert.equal(lines[0], '1 KB of 2.5 MB');
    assert.match(lines[1], /^Mail · 2\.5 MB · /);
    assert.equal(lines[2], 'Removed service · Failed · Network error');
    assert.match(lines[3], /^Mail · 2 KB · /);
    assert.equal(await page.getByRole('progressbar', { name: 'going.zip progress' }).count(), 1);
    const buttonsOf = (id) =>
      page.locator(`[data-row="${id}"] .buttons button`).evaluateAll((b) => b.map((x) => x.getAttribute('aria-label')));
    assert.deepEqual(await buttonsOf('going'), ['Cancel going.zip']);
    assert.deepEqual(await buttonsOf('broken'), ['Try again: broken.iso', 'Remove from list: broken.iso']);
    assert.deepEqual(await buttonsOf('last'), ['Show in folder: last.pdf', 'Remove from list: last.pdf']);
    assert.equal(await page.locator('[data-row="broken"] [data-icon="warning"]').count(), 1);
    assert.equal(await page.locator('[data-row="going"] [data-icon="spinner"]').count(), 1);
    assert.equal(await page.locator('[data-row="last"] [data-icon="text"]').count(), 1);
    await shot(page, 'downloads-list.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opens a file it does not open itself through the core, which shows it in its folder', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')] });
    await openDownloads(page, [done('setup', { name: 'setup.exe', opens: false })]);
    const name = page.getByRole('button', { name: 'Show setup.exe in folder, Ombrix doesn’t open this kind of file' });
    assert.equal(await name.getAttribute('title'), 'setup.exe: shown in its folder, Ombrix doesn’t open this kind of file');
    assert.match(await page.locator('[data-row="setup"] .line').textContent(), /· Shown in its folder ·/);
    await name.click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'open_download'));
    assert.deepEqual(await calls(page, 'open_download'), [{ id: 'setup', reveal: false }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('clears the list down to the running entries and removes one with the focus kept in place', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')] });
    await openDownloads(page, [done('a'), running('r1'), done('b'), running('r2'), done('c')]);
    await page.getByRole('button', { name: 'Remove from list: b.pdf' }).click();
    await until(page, () => !document.querySelector('[data-row="b"]'));
    // b stood second among the finished ones (c, b, a); a now stands there.
    assert.equal(await focusedLabel(page), 'Remove from list: a.pdf');
    await page.getByRole('button', { name: 'Clear list' }).click();
    await until(page, () => document.querySelectorAll('[data-row]').length === 2);
    assert.deepEqual(await rowNames(page), ['r2.zip', 'r1.zip']);
    await until(page, () => window.__toasts.includes('Download list cleared'));
    assert.equal(await page.getByRole('button', { name: 'Clear list' }).isDisabled(), true);
    assert.deepEqual(
      (await page.evaluate(() => window.__ombrixMock.calls.map((c) => c.name))).filter((n) => /download/.test(n) && n !== 'get_downloads'),
      ['remove_download', 'clear_downloads'],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('cancels a running entry through the core and drops a finished one waiting for its save dialog', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')] });
    await openDownloads(page, [done('after'), done('asking', { pending: 'ask' }), running('going')]);
    assert.match(await page.locator('[data-row="asking"] .line').textContent(), /· Waiting for where to save ·/);
    await page.getByRole('button', { name: 'Cancel going.zip' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'cancel_download'));
    // The core says when an active download has ended; until then it stays.
    assert.equal(await page.locator('[data-row="going"]').count(), 1);
    await page.getByRole('button', { name: 'Cancel asking.pdf' }).click();
    await until(page, () => !document.querySelector('[data-row="asking"]'));
    assert.equal(await focusedLabel(page), 'Open after.pdf');
    assert.deepEqual(await calls(page, 'cancel_download'), [{ id: 'going' }, { id: 'asking' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows a failed command as a toast and keeps the entry', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail')],
      failures: { remove_download: 'it is gone' },
    });
    await openDownloads(page, [done('a')]);
    await page.getByRole('button', { name: 'Remove from list: a.pdf' }).click();
    await until(page, () => window.__toasts.includes('Couldn’t remove it: it is gone'));
    assert.equal(await page.locator('[data-row="a"]').count(), 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('empties to a focusable heading with the folder button', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')] });
    await openDownloads(page, [done('only')]);
    await page.getByRole('button', { name: 'Remove from list: only.pdf' }).click();
    await until(page, () => document.activeElement?.textContent === 'No downloads yet');
    await page.getByText('Files you download from a service are saved to your downloads folder and listed here.').waitFor();
    await page.getByRole('button', { name: 'Open folder' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'open_downloads_folder'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('trying a download again (preview, simulated clock)', () => {
  const chrome = serveBuiltChrome();
  const asleep = { id: 'mail', status: 'hibernated', unread: 0, url: 'https://mail.example.com/' };

  it('sends one request for two quick clicks', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail')],
      runtime: [{ ...asleep, status: 'ready' }],
    });
    await openDownloads(page, [{ id: 'f', name: 'f.pdf', state: 'failed', service: 'mail', retry: 'now' }]);
    await page.evaluate(() => {
      let release;
      window.__ombrixMock.override('retry_download', () => new Promise((done) => (release = done)));
      window.__release = () => release(null);
    });
    const button = page.getByRole('button', { name: 'Try again: f.pdf' });
    // Two clicks in the same moment, before the first request is answered.
    await button.evaluate((b) => {
      b.click();
      b.click();
    });
    await page.evaluate(() => window.__release());
    await until(page, () => !document.querySelector('[data-row="f"] .busy'));
    // A third click right after the answer finds the request still in flight.
    await button.click();
    await until(page, () => !document.querySelector('[data-row="f"] .busy'));
    assert.deepEqual(await calls(page, 'retry_download'), [{ id: 'f' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('wakes an asleep service first and gives up after 30 s with no request', async () => {
    const { page, problems } = await openPreview(
      chrome,
      { services: [service('mail', 'Mail')], runtime: [asleep] },
      { prepare: (p) => p.clock.install() },
    );
    await openDownloads(page, [{ id: 'f', name: 'f.pdf', state: 'cancelled', service: 'mail', retry: 'wake' }]);
    // Stopped, so that the thirty seconds pass only by the test's steps.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.getByRole('button', { name: 'Try again: f.pdf' }).click();
    await until(page, () => document.querySelector('[data-row="f"] .line')?.textContent.includes('Opening Mail to try again…'));
    assert.deepEqual(await calls(page, 'activate_service'), [{ id: 'mail', focus: false }]);
    await page.clock.runFor(29_000);
    assert.deepEqual(await page.evaluate(() => window.__toasts), []);
    await page.clock.runFor(1_500);
    await until(page, () => window.__toasts.includes('Couldn’t try again: Mail didn’t load'));
    assert.deepEqual(await calls(page, 'retry_download'), []);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'downloads');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('retries once the woken service is ready', async () => {
    const { page, problems } = await openPreview(
      chrome,
      { services: [service('mail', 'Mail')], runtime: [asleep] },
      { prepare: (p) => p.clock.install() },
    );
    await openDownloads(page, [{ id: 'f', name: 'f.pdf', state: 'cancelled', service: 'mail', retry: 'wake' }]);
    await page.getByRole('button', { name: 'Try again: f.pdf' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service'));
    await page.clock.runFor(1_000);
    assert.deepEqual(await calls(page, 'retry_download'), []);
    await page.evaluate((s) => window.__ombrixMock.emit('runtime', { ...s, status: 'ready' }), asleep);
    await page.clock.runFor(400);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'retry_download'));
    assert.deepEqual(await calls(page, 'retry_download'), [{ id: 'f' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps the focus at the place of a retried entry that the page replaced', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail')],
      runtime: [{ ...asleep, status: 'ready' }],
    });
    await openDownloads(page, [
      { id: 'old', name: 'old.pdf', state: 'done', service: 'mail', total: 999 },
      { id: 'f', name: 'f.pdf', state: 'failed', service: 'mail', retry: 'now' },
    ]);
    await page.getByRole('button', { name: 'Try again: f.pdf' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'retry_download'));
    // The page starts the download again: the failed entry leaves, a new one comes in running.
    await page.evaluate(() =>
      window.__ombrixMock.emit('downloads', [
        { id: 'old', name: 'old.pdf', state: 'done', service: 'mail', total: 999 },
        { id: 'f2', name: 'f.pdf', state: 'done', service: 'mail', total: 1_500 },
      ]),
    );
    await until(page, () => !document.querySelector('[data-row="f"]'));
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Remove from list: f.pdf');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
