import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const svg = (body) => 'data:image/svg+xml,' + encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">${body}</svg>`);
const FLAT = svg('<rect width="16" height="16" fill="#3366cc"/>');
const MARK = svg('<circle cx="8" cy="8" r="6" fill="#e5484d"/><circle cx="8" cy="8" r="3" fill="#fff"/>');

describe('service icons (preview)', () => {
  const chrome = serveBuiltChrome();

  it('letters for a flat favicon, the favicon when it is a mark, monograms for two accounts of one recipe', async () => {
    const services = [
      // Looked up before, with no brand found.
      service('flat', 'Flatsite', 'custom', { brand: null }),
      service('mark', 'Marksite', 'custom', { brand: null }),
      service('work', 'Slack Work', 'slack'),
      service('home', 'Slack Home', 'slack'),
      service('secret', 'Secret', 'custom', { private: true, brand: null }),
    ];
    const runtime = [
      { id: 'flat', status: 'ready', favicon: FLAT },
      { id: 'mark', status: 'ready', favicon: MARK },
    ];
    const { page, problems } = await openPreview(chrome, { services, runtime });
    const row = (name) => page.locator('.sidebar .service', { hasText: name });
    await row('Secret').waitFor();
    await until(page, () => document.querySelectorAll('.sidebar .service img').length >= 3);
    assert.equal(await row('Flatsite').locator('img').count(), 0);
    assert.equal(await row('Flatsite').locator('.letter').textContent(), 'F');
    assert.equal(await row('Marksite').locator('img').getAttribute('src'), MARK);
    assert.equal(await row('Slack Work').locator('.monogram').count(), 0, 'a logo tile carries no monogram');
    await page.evaluate(() => {
      const s = window.__ombrixChrome.app.s;
      for (const x of s.services) if (x.recipeId === 'slack') x.tileColor = '#4a154b';
    });
    assert.equal(await row('Slack Work').locator('.monogram').textContent(), 'W');
    assert.equal(await row('Slack Home').locator('.monogram').textContent(), 'H');
    await shot(page, 'icons-sidebar.png');

    // Every service gets its notification picture; the private one is cleared and never drawn.
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_notify_icon').length >= 5);
    const sent = Object.fromEntries((await calls(page, 'set_notify_icon')).map((a) => [a.id, a.png]));
    assert.equal(sent.secret, null);
    for (const id of ['flat', 'mark', 'work', 'home']) {
      const png = sent[id];
      assert.ok(Array.isArray(png), id);
      assert.deepEqual(png.slice(0, 8), [137, 80, 78, 71, 13, 10, 26, 10], `${id} is a PNG`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a custom website gets its brand mark from the brand files under the policy', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('sig', 'Signal', 'custom', { url: 'https://signal.org/' })] });
    const fetched = [];
    page.on('request', (r) => fetched.push(new URL(r.url()).pathname));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
    const [saved] = await calls(page, 'update_service');
    assert.equal(saved.service.brand.color, '#3B45FD');
    assert.match(saved.service.brand.path, /^M/);
    await page.locator('.sidebar .service svg path').first().waitFor();
    await page.reload({ waitUntil: 'networkidle' });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
