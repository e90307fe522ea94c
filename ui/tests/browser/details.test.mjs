import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service as plainService, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

async function openDetails(page, id, extra = {}) {
  await page.evaluate(
    ({ id, extra }) => {
      Object.assign(window.__ombrixChrome.ui, extra);
      window.__ombrixChrome.ui.detailsId = id;
      window.__ombrixChrome.openView('details');
    },
    { id, extra },
  );
  await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
}

// Custom services whose brand was looked up already: the start-up brand pass leaves them alone.
const service = (id, name, recipeId = 'custom', extra = {}) => plainService(id, name, recipeId, { brand: null, ...extra });

const ready = (id, extra = {}) => ({ id, status: 'ready', unread: 0, url: `https://${id}.example.com/`, title: id, ...extra });

function said(page) {
  return page.evaluate(() => window.__said);
}

function toasts(page) {
  return page.evaluate(() => window.__toasts);
}

// A 300 × 100 picture in three bands, red, blue and green, as a PNG made by the page's own canvas.
async function bandsPng(page) {
  const address = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 300;
    canvas.height = 100;
    const c = canvas.getContext('2d');
    for (const [i, colour] of ['#ff0000', '#0000ff', '#00ff00'].entries()) {
      c.fillStyle = colour;
      c.fillRect(i * 100, 0, 100, 100);
    }
    return canvas.toDataURL('image/png');
  });
  return Buffer.from(address.split(',')[1], 'base64');
}

const BANDS_SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100">
<rect x="0" width="100" height="100" fill="#ff0000"/><rect x="100" width="100" height="100" fill="#0000ff"/>
<rect x="200" width="100" height="100" fill="#00ff00"/><script>parent.__svgRan = true; window.__svgRan = true;</script></svg>`;

// The stored icon's size and the colours at its edges and middle.
async function iconSamples(page) {
  return page.evaluate(async () => {
    const record = window.__ombrixMock.calls.filter((c) => c.name === 'update_service').at(-1)?.args.service;
    const image = new Image();
    image.src = record.icon;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const c = canvas.getContext('2d');
    c.drawImage(image, 0, 0);
    const at = (x, y) => [...c.getImageData(x, y, 1, 1).data].slice(0, 3).map((v) => (v > 127 ? 1 : 0)).join('');
    return {
      prefix: record.icon.slice(0, 22),
      size: [image.naturalWidth, image.naturalHeight],
      colours: [at(0, 32), at(32, 0), at(32, 32), at(63, 32), at(32, 63)],
    };
  });
}

describe('the Service details header (preview)', () => {
  const chrome = serveBuiltChrome();

  for (const [kind, file] of [
    ['PNG', async (page) => ({ name: 'bands.png', mimeType: 'image/png', buffer: await bandsPng(page) })],
    ['SVG with a script', async () => ({ name: 'bands.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(BANDS_SVG) })],
  ]) {
    it(`makes a 300 × 100 ${kind} a 64 × 64 icon of its middle at full height`, async () => {
      const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
      await openDetails(page, 'mail');
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Change icon' }).click();
      await (await chooser).setFiles(await file(page));
      await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
      // Every sample is blue: the red and green ends are cut, and nothing is left empty above or below.
      assert.deepEqual(await iconSamples(page), {
        prefix: 'data:image/png;base64,',
        size: [64, 64],
        colours: ['001', '001', '001', '001', '001'],
      });
      await until(page, () => window.__said.includes('Icon changed'));
      assert.equal(await page.evaluate(() => window.__svgRan === undefined), true);
      await page.getByRole('button', { name: 'Reset icon' }).click();
      await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Change icon');
      const last = (await calls(page, 'update_service')).at(-1).service;
      assert.equal(last.icon, null);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('scrolls only the details to a section picked in its bar, the chrome staying where it was', async (t) => {
    for (const section of ['Danger zone', 'Advanced', 'Notifications']) {
      await t.test(section, async () => {
        const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
        // The jump is then immediate: what it scrolls has scrolled once the bar marks the section.
        await page.emulateMedia({ reducedMotion: 'reduce' });
        await openDetails(page, 'mail');
        const heading = page.getByRole('heading', { name: 'Service details', level: 1 });
        const before = await heading.boundingBox();
        await page.locator('.section-nav button', { hasText: section }).click();
        await until(page, (name) => document.querySelector('.section-nav button[aria-current="true"]')?.textContent === name, section);
        assert.ok(await page.evaluate(() => document.querySelector('.section-nav').closest('.scroll').scrollTop > 0));
        assert.deepEqual(
          await page.evaluate(() => [document.scrollingElement.scrollTop, document.scrollingElement.scrollHeight - innerHeight]),
          [0, 0],
        );
        assert.deepEqual(await heading.boundingBox(), before);
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('refuses a file that is not a picture and stores nothing', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Change icon' }).click();
    await (await chooser).setFiles({ name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
    await until(page, () => window.__toasts.includes('Couldn’t use that picture. Try a PNG, JPEG or SVG.'));
    assert.deepEqual(await calls(page, 'update_service'), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('renames on Enter, puts back an empty name, and suggests the account name', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('g1', 'Gmail', 'gmail'), service('g2', 'Gmail', 'gmail')],
      runtime: [ready('g1', { title: 'Inbox (2) - jane@example.com - Gmail' })],
    });
    await openDetails(page, 'g1');
    await page.getByRole('button', { name: 'Name it “Gmail (jane@example.com)”' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
    assert.equal((await calls(page, 'update_service'))[0].service.name, 'Gmail (jane@example.com)');
    const field = page.getByRole('textbox', { name: 'Name' });
    await field.fill('   ');
    await field.press('Enter');
    assert.equal(await field.inputValue(), 'Gmail (jane@example.com)');
    await field.fill('  Work mail ');
    await field.press('Enter');
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'update_service').length > 1);
    assert.deepEqual((await calls(page, 'update_service')).map((a) => a.service.name), ['Gmail (jane@example.com)', 'Work mail']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('says how much cache was cleared, with 512 KiB as the line for already clear', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    for (const [freed, text] of [
      [524_287, 'Cache was already clear'],
      [524_288, 'Cleared 524 KB of cache'],
      [3_000_000, 'Cleared 3.0 MB of cache'],
    ]) {
      await page.evaluate((freed) => window.__ombrixMock.override('clear_service_cache', () => freed), freed);
      await page.getByRole('button', { name: 'Clear cache' }).click();
      await until(page, (text) => window.__toasts.includes(text), text);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('tells an asleep service’s check interval and keeps it awake from there', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail')],
      runtime: [{ ...ready('mail'), status: 'hibernated' }],
      settings: { checkAsleepMinutes: 15 },
    });
    await openDetails(page, 'mail');
    await page.getByText('Asleep. Checked for new messages every 15 min.').waitFor();
    await page.getByRole('button', { name: 'Keep awake' }).first().click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
    assert.equal((await calls(page, 'update_service'))[0].service.keepAwake, true);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the Service details general part (preview)', () => {
  const chrome = serveBuiltChrome();
  const STEPS = [0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0];

  it('steps the zoom from 90% to 125% and says so once', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { zoom: 0.9 })],
      runtime: [ready('mail')],
    });
    await page.evaluate((steps) => {
      let at = steps.indexOf(0.9);
      window.__ombrixMock.override('zoom_service', (args) => {
        at = args.dir === 0 ? steps.indexOf(1) : at + args.dir;
        return steps[at];
      });
    }, STEPS);
    await openDetails(page, 'mail');
    await page.getByRole('radio', { name: '125%' }).click();
    await until(page, () => document.querySelector('[role="radio"][aria-checked="true"]')?.textContent.trim() === '125%');
    assert.deepEqual((await calls(page, 'zoom_service')).map((a) => a.dir), [1, 1, 1]);
    await until(page, () => window.__said.includes('Zoom 125%'));
    assert.deepEqual((await said(page)).filter((s) => s.startsWith('Zoom')), ['Zoom 125%']);
    await page.getByRole('radio', { name: '100%' }).click();
    await until(page, () => window.__said.includes('Zoom 100%'));
    assert.deepEqual((await calls(page, 'zoom_service')).map((a) => a.dir), [1, 1, 1, 0]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('records the own key, refusing keys the key map or another service holds, and removes it', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail'), service('chat', 'Chat', 'custom', { key: 'mod+shift+y' })],
      runtime: [ready('mail')],
      settings: { keyMap: { downloads: 'mod+shift+l', find: 'mod+k' } },
    });
    await openDetails(page, 'mail');
    await page.getByRole('button', { name: 'Set key' }).click();
    const refused = [
      ['Control+C', 'Ctrl+C is kept for the system or Ombrix.'],
      ['Control+I', 'Ctrl+I is already the key for Service details.'],
      ['Control+K', 'Ctrl+K is already the key for Find in page.'],
      ['Control+Shift+L', 'Ctrl+Shift+L is already the key for Downloads.'],
      ['Control+Shift+Y', 'Ctrl+Shift+Y is already the key for Chat.'],
    ];
    for (const [keys, toast] of refused) {
      await page.keyboard.press(keys);
      await until(page, (text) => window.__toasts.includes(text), toast);
    }
    await page.keyboard.down('Shift');
    await page.keyboard.up('Shift');
    // The Downloads key moved away, so its default is free for a service.
    await page.keyboard.press('Control+J');
    await until(page, () => window.__said.includes('Key for Mail: Ctrl+J'));
    assert.deepEqual((await calls(page, 'update_service')).map((a) => a.service.key), ['mod+j']);
    await page.getByRole('button', { name: 'Remove the key Ctrl+J' }).click();
    await until(page, () => window.__said.includes('No key for Mail'));
    assert.equal(await focusedLabel(page), 'Set key');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.equal(await focusedLabel(page), 'Set key');
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'details');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('starts recording at once when opened to set the key', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail', { focusKey: true });
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Press keys…');
    await page.keyboard.press('F7');
    await until(page, () => window.__said.includes('Key for Mail: F7'));
    assert.deepEqual((await calls(page, 'update_service')).map((a) => a.service.key), ['f7']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('sends two quick extension toggles in order, the second with both', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail')],
      runtime: [ready('mail')],
      settings: { extensionsOn: true, extensions: [{ id: 'e1', name: 'Vault' }, { id: 'e2', name: 'Notes' }] },
    });
    await page.evaluate(() => {
      const held = [];
      window.__ombrixMock.override('set_service_extensions', (args) => {
        return new Promise((done) => held.push(() => {
          const s = window.__ombrixMock.state.services.find((x) => x.id === args.id);
          s.extensions = args.ids;
          done(null);
        }));
      });
      window.__releaseAll = () => held.splice(0).forEach((f) => f());
    });
    await openDetails(page, 'mail');
    await page.getByRole('checkbox', { name: 'Vault' }).click();
    await page.getByRole('checkbox', { name: 'Notes' }).click();
    assert.equal(await page.getByRole('checkbox', { name: 'Notes' }).isChecked(), true);
    for (let i = 0; i < 2; i++) {
      await until(page, (n) => window.__ombrixMock.calls.filter((c) => c.name === 'set_service_extensions').length > n, i);
      await page.evaluate(() => window.__releaseAll());
    }
    assert.deepEqual(await calls(page, 'set_service_extensions'), [
      { id: 'mail', ids: ['e1'] },
      { id: 'mail', ids: ['e1', 'e2'] },
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the Service details extensions and appearance (preview)', () => {
  const chrome = serveBuiltChrome();
  const installed = { extensionsOn: true, extensions: [{ id: 'e1', name: 'Vault' }, { id: 'e2', name: 'Notes' }] };

  it('drops a refused extension change back to the stored list with a toast', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { extensions: ['e2'] })],
      runtime: [ready('mail')],
      settings: installed,
      failures: { set_service_extensions: 'profile busy' },
    });
    await openDetails(page, 'mail');
    await page.getByRole('checkbox', { name: 'Vault' }).click();
    await until(page, () => window.__toasts.includes('Couldn’t change browser extensions: profile busy'));
    assert.deepEqual(
      [await page.getByRole('checkbox', { name: 'Vault' }).isChecked(), await page.getByRole('checkbox', { name: 'Notes' }).isChecked()],
      [false, true],
    );
    assert.deepEqual(await calls(page, 'set_service_extensions'), [{ id: 'mail', ids: ['e2', 'e1'] }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows what each extension can reach, its first line and the rest folded away', async () => {
    const settings = { extensionsOn: true, extensions: [...installed.extensions, { id: 'e3', name: 'Clips' }] };
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { extensions: ['e1'] })],
      runtime: [ready('mail')],
      settings,
    });
    await page.evaluate(() =>
      window.__ombrixMock.override('extensions_status', () => ({
        supported: true,
        runtimeOk: true,
        // Clips has no entry: the status knows nothing of it.
        reach: { e1: { sites: ['a.example', 'b.example'], moreSites: 1, clipboard: true, cookies: true }, e2: {} },
      })),
    );
    await openDetails(page, 'mail');
    await page.locator('#details-reach-e1').waitFor();
    const cases = [
      ['e1', ['Read and change pages on a.example, b.example and 1 more site'], '2 more', ['Read and change the clipboard', 'Read and change cookies']],
      ['e2', ['No page access'], null, []],
    ];
    for (const [id, first, more, folded] of cases) {
      const reach = page.locator(`#details-reach-${id}`).locator('..');
      assert.deepEqual(await page.locator(`#details-reach-${id} li`).allInnerTexts(), first, id);
      assert.equal(await reach.getByText('Can reach').count(), 1, id);
      if (more === null) assert.equal(await reach.locator('summary').count(), 0, id);
      else {
        assert.equal(await reach.locator('summary').innerText(), more, id);
        assert.equal(await reach.locator('details ul').isVisible(), false, id);
        await reach.locator('summary').click();
        assert.deepEqual(await reach.locator('details li').allInnerTexts(), folded, id);
      }
    }
    assert.equal(await page.locator('#details-reach-e3').count(), 0);
    assert.equal(
      await page.getByRole('checkbox', { name: 'Vault' }).getAttribute('aria-describedby'),
      'details-reach-e1',
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows no reach lists when the status can’t be read', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { extensions: ['e1'] })],
      runtime: [ready('mail')],
      settings: installed,
      failures: { extensions_status: 'engine busy' },
    });
    await openDetails(page, 'mail');
    await page.getByRole('checkbox', { name: 'Vault' }).waitFor();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'extensions_status'));
    assert.equal(await page.locator('[id^="details-reach-"]').count(), 0);
    assert.deepEqual(await toasts(page), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('offers the popups of an awake service and asks to open an asleep one first', async () => {
    for (const status of ['ready', 'hibernated']) {
      const { page, problems } = await openPreview(chrome, {
        services: [service('mail', 'Mail', 'custom', { extensions: ['e1'] })],
        runtime: [{ ...ready('mail'), status }],
        settings: installed,
      });
      await page.evaluate(() => window.__ombrixMock.override('extension_popups', () => [{ id: 'e1', name: 'Vault', enabled: true }]));
      await openDetails(page, 'mail');
      if (status === 'ready') {
        await page.getByRole('button', { name: 'Open Vault for Mail' }).click();
        await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'open_extension_popup'));
        assert.deepEqual(await calls(page, 'open_extension_popup'), [{ serviceId: 'mail', extId: 'e1' }]);
      } else {
        await page.getByText('Open Mail first; its extensions start with it.').waitFor();
        assert.equal(await page.getByRole('button', { name: 'Open Vault for Mail' }).count(), 0);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('keeps two characters of the icon letter as a reader sees them, and a chosen colour', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    const letter = page.getByRole('textbox', { name: 'Icon letter' });
    await letter.fill(' 👍🏽👍🏽x ');
    await letter.press('Enter');
    await page.getByRole('button', { name: 'Teal' }).click();
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'update_service').length === 2);
    assert.deepEqual((await calls(page, 'update_service')).map((a) => [a.service.tileLabel, a.service.tileColor ?? null]), [
      ['👍🏽👍🏽', null],
      ['👍🏽👍🏽', '#0ea5a4'],
    ]);
    assert.equal(await letter.inputValue(), '👍🏽👍🏽');
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the Service details advanced form and danger zone (preview)', () => {
  const chrome = serveBuiltChrome();

  async function saveAdvanced(page) {
    await page.getByRole('button', { name: 'Save', exact: true }).click();
  }

  it('normalises the address and refuses a single word', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    const url = page.getByRole('textbox', { name: 'URL', exact: true });
    // Nothing differs from the stored record yet.
    assert.equal(await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(), true);
    for (const [typed, stored] of [
      ['intranet', null],
      ['example.com', 'https://example.com'],
      ['intranet:8080', 'https://intranet:8080'],
    ]) {
      await url.fill(typed);
      await saveAdvanced(page);
      if (stored === null) {
        await page.getByText('Enter a web address, like https://example.com.').waitFor();
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'url');
      } else {
        await until(page, (s) => window.__ombrixMock.calls.some((c) => c.name === 'update_service' && c.args.service.url === s), stored);
        await page.getByLabel('Advanced').getByText('Saved', { exact: true }).waitFor();
      }
    }
    assert.deepEqual((await calls(page, 'update_service')).map((a) => a.service.url), ['https://example.com', 'https://intranet:8080']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('stops at the first bad field in order and sends nothing', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    await page.locator('#css').fill('a'.repeat(65_535) + 'é');
    await page.locator('#unreadSelector').fill('.badge /* n */');
    await saveAdvanced(page);
    await page.getByText('Too long: the limit is 64 KB (65,536 bytes).').waitFor();
    await page.getByText('Leave out comments (/* */).').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'css');
    await page.locator('#css').fill('a'.repeat(65_534) + 'é');
    await saveAdvanced(page);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'unreadSelector');
    await page.locator('#unreadSelector').fill('.badge[');
    await saveAdvanced(page);
    await page.getByText('Enter a CSS selector, like .unread-count.').waitFor();
    assert.deepEqual(await calls(page, 'update_service'), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps the typed values when the save fails and stores the script on its own site', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail', 'custom', { script: 'old()', scriptOwnSite: false })],
      runtime: [ready('mail')],
      failures: { update_service: 'disk full' },
    });
    await openDetails(page, 'mail');
    await page.getByRole('radio', { name: 'This service’s own site' }).waitFor();
    assert.equal(await page.getByRole('radio', { name: 'Every page it opens' }).getAttribute('aria-checked'), 'true');
    await page.locator('#userAgent').fill('Agent/1');
    await page.locator('#openHosts').fill('login.example.com\n\n  sso.example.com ');
    await saveAdvanced(page);
    await page.getByText('Couldn’t save. disk full').waitFor();
    assert.equal(await page.locator('#userAgent').inputValue(), 'Agent/1');
    await page.evaluate(() => window.__ombrixMock.override('update_service', null));
    // An emptied script runs on the service's own site again.
    await page.locator('#script').fill('');
    await saveAdvanced(page);
    await page.getByLabel('Advanced').getByText('Saved', { exact: true }).waitFor();
    assert.equal(await page.getByText('Couldn’t save. disk full').count(), 0);
    const sent = (await calls(page, 'update_service')).at(-1).service;
    assert.deepEqual(
      [sent.userAgent, sent.openHosts, sent.script, sent.scriptOwnSite],
      ['Agent/1', ['login.example.com', 'sso.example.com'], null, false],
    );
    assert.equal(await page.getByRole('radio', { name: 'This service’s own site' }).getAttribute('aria-checked'), 'true');
    assert.equal(await page.locator('#openHosts').inputValue(), 'login.example.com\nsso.example.com');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('clears data only once confirmed and puts the focus back on Cancel', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    await page.getByRole('button', { name: 'Clear data…' }).click();
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await focusedLabel(page), 'Clear data…');
    await page.getByRole('button', { name: 'Clear data…' }).click();
    await page.getByRole('button', { name: 'Clear data', exact: true }).click();
    await until(page, () => window.__said.includes('Data cleared'));
    await page.locator('.view').getByText('Cleared', { exact: true }).waitFor();
    assert.deepEqual(await calls(page, 'clear_service_data'), [{ id: 'mail' }]);
    await page.getByRole('button', { name: 'Disable Mail' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
    assert.equal((await calls(page, 'update_service'))[0].service.enabled, false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opens with the removal armed and its Cancel centred, and removes with Undo', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('mail', 'Mail'), service('chat', 'Chat')],
      runtime: [ready('mail')],
    });
    await openDetails(page, 'mail', { confirmRemove: true });
    await page.getByRole('button', { name: 'Remove service' }).waitFor();
    await until(page, () => document.activeElement?.textContent.trim() === 'Cancel');
    // Centred, as far as the end of the panel lets it scroll.
    const placed = await page.evaluate(() => {
      const scroll = document.activeElement.closest('.scroll');
      const button = document.activeElement.getBoundingClientRect();
      const area = scroll.getBoundingClientRect();
      const offCentre = Math.abs(button.top + button.height / 2 - (area.top + area.height / 2));
      const atEnd = Math.abs(scroll.scrollTop + scroll.clientHeight - scroll.scrollHeight) <= 2;
      return { visible: button.top >= area.top && button.bottom <= area.bottom, centred: offCentre < 40 || (atEnd && scroll.scrollTop > 0) };
    });
    assert.deepEqual(placed, { visible: true, centred: true });
    await shot(page, 'details-remove-armed.png');
    await page.getByRole('button', { name: 'Remove service' }).click();
    await until(page, () => window.__toasts.includes('Removed Mail'));
    assert.deepEqual(await calls(page, 'hold_removal'), [{ id: 'mail', on: true }]);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'service');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps the typed values over a pick on the page and brings them back with the picked selector', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail')], runtime: [ready('mail')] });
    await openDetails(page, 'mail');
    await page.locator('#css').fill('body { color: red }');
    await page.getByRole('button', { name: 'Pick on page…' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'pick_unread'));
    assert.deepEqual(await calls(page, 'pick_unread'), [{ id: 'mail' }]);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'service');
    await page.evaluate(() => window.__ombrixMock.emit('unread-picked', { id: 'mail', selector: '.inbox .count' }));
    await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
    await until(page, () => document.activeElement?.id === 'unreadSelector');
    assert.equal(await page.locator('#unreadSelector').inputValue(), '.inbox .count');
    assert.equal(await page.locator('#css').inputValue(), 'body { color: red }');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('forgets a pick draft older than 70 s', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('mail', 'Mail', 'custom', { css: 'stored {}' })], runtime: [ready('mail')] });
    await page.evaluate(() => {
      window.__ombrixChrome.ui.pickDraft = { id: 'mail', started: Date.now() - 71_000, css: 'draft {}', unreadSelector: '.x' };
    });
    await openDetails(page, 'mail');
    assert.equal(await page.locator('#css').inputValue(), 'stored {}');
    assert.equal(await page.locator('#unreadSelector').inputValue(), '');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
