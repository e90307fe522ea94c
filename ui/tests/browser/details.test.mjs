import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

async function openDetails(page, id) {
  await page.evaluate((id) => {
    window.__ombrixChrome.ui.detailsId = id;
    window.__ombrixChrome.openView('details');
  }, id);
  await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
}

const ready = (id) => ({ id, status: 'ready', unread: 0, url: `https://${id}.example.com/`, title: id });

describe('the Service details panel (preview)', () => {
  const chrome = serveBuiltChrome();

  it('shows the header, its sections and the status of the service', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { workspaceIds: ['w1'] })],
      workspaces: [{ id: 'w1', name: 'Work' }, { id: 'w2', name: 'Home' }],
      runtime: [ready('mail')],
    });
    await openDetails(page, 'mail');
    await page.getByText('Loaded', { exact: true }).waitFor();
    await shot(page, 'details-top.png');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
