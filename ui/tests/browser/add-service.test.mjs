import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

async function openAdd(page) {
  await page.evaluate(() => window.__ombrixChrome.openView('add'));
  await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
  await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Search services');
}

async function search(page, text) {
  await page.keyboard.type(text);
}

describe('the Add service panel (preview)', () => {
  const chrome = serveBuiltChrome();

  it('lists the catalogue by category, moves through the grid by keys and goes back to the search on Escape', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('s1', 'Slack', 'slack')] });
    await openAdd(page);
    assert.deepEqual(await page.locator('.group h2').allTextContents(), [
      'Messaging',
      'Email',
      'Productivity',
      'Social',
      'AI',
      'Development',
    ]);
    await page.getByRole('navigation', { name: 'On this page' }).waitFor();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedLabel(page), 'Custom website. Any URL, with its own sign-in');
    await page.keyboard.press('ArrowRight');
    const second = await focusedLabel(page);
    const rowOne = await page.locator('[data-tile]').evaluateAll((tiles) => tiles.map((t) => t.getAttribute('aria-label')));
    assert.equal(second, rowOne[1]);
    await page.keyboard.press('End');
    assert.equal(await focusedLabel(page), rowOne.at(-1));
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    // The tile under the custom tile is the first chat recipe of the next row of the grid.
    const below = await page.evaluate(() => {
      const tiles = [...document.querySelectorAll('[data-tile]')];
      const first = tiles[0].getBoundingClientRect();
      const next = tiles.find((t) => t.getBoundingClientRect().top > first.top + 4);
      return next.getAttribute('aria-label');
    });
    assert.equal(await focusedLabel(page), below);
    assert.ok(rowOne.includes('Slack · Added · add another account'));
    await shot(page, 'add-catalogue.png');
    await page.keyboard.press('Escape');
    assert.equal(await focusedLabel(page), 'Search services');
    assert.equal(await page.getByRole('heading', { name: 'Add service', level: 1 }).count(), 1);
    // Escape in the search box closes the panel.
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.view'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('proposes a second account as " 2", then " 3", and signs it in separately', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('s1', 'Slack', 'slack')] });
    for (const expected of ['Slack 2', 'Slack 3']) {
      await openAdd(page);
      await search(page, 'slack');
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Add Slack', level: 1 }).waitFor();
      await page.getByText('Signs in separately from your other Slack accounts.').waitFor();
      assert.equal(await focusedLabel(page), 'INPUT');
      assert.equal(await page.getByLabel('Name').inputValue(), expected);
      await page.keyboard.press('Enter');
      await until(page, (n) => document.querySelectorAll('.sidebar .service').length === n, expected === 'Slack 2' ? 2 : 3);
    }
    assert.deepEqual((await calls(page, 'add_service')).map((a) => a.service.name), ['Slack 2', 'Slack 3']);
    // Slack is a chat recipe: kept awake unless switched off.
    assert.deepEqual((await calls(page, 'update_service')).map((a) => [a.service.name, a.service.keepAwake]), [
      ['Slack 2', true],
      ['Slack 3', true],
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('turns a team name into the team address and takes a typed address as it is', async () => {
    const cases = [
      ['ACME', 'https://acme.zendesk.com/agent/'],
      ['acme.io', 'https://acme.io'],
    ];
    const { page, problems } = await openPreview(chrome);
    for (const [typed, stored] of cases) {
      await openAdd(page);
      await search(page, 'zendesk');
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Add Zendesk', level: 1 }).waitFor();
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'add-url');
      assert.equal(await page.getByRole('button', { name: 'Add Zendesk' }).isDisabled(), true);
      await page.keyboard.type(typed);
      if (typed === 'ACME') {
        await page.getByText('ends in .zendesk.com/agent/').waitFor();
        await shot(page, 'add-template.png');
      }
      await page.keyboard.press('Enter');
      await until(page, (n) => window.__ombrixMock.calls.filter((c) => c.name === 'add_service').length === n, cases.findIndex((c) => c[0] === typed) + 1);
    }
    assert.deepEqual((await calls(page, 'add_service')).map((a) => a.service.url), cases.map((c) => c[1]));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows the address error for a bad team text and puts the focus on it', async () => {
    const { page, problems } = await openPreview(chrome);
    await openAdd(page);
    await search(page, 'zendesk');
    await page.keyboard.press('Enter');
    await page.getByLabel('Team name or address').fill('not valid!');
    await page.getByRole('button', { name: 'Add Zendesk' }).click();
    await page.getByText('Enter just your team name, like acme, or its full address.').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'add-url');
    assert.deepEqual(await calls(page, 'add_service'), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('offers the recipe that covers a typed address first, and "Add {host}" for one that none covers', async () => {
    const { page, problems } = await openPreview(chrome);
    await openAdd(page);
    await search(page, 'web.whatsapp.com');
    await until(page, () => document.querySelector('[data-tile]')?.getAttribute('aria-label') === 'WhatsApp');
    assert.equal(await page.getByText('As a custom website').count(), 0);
    await page.getByLabel('Search services').fill('https://www.wiki.example.org/start');
    await until(page, () => document.querySelector('[data-tile]')?.getAttribute('aria-label') === 'Add www.wiki.example.org. Custom website');
    await page.getByText('Ombrix uses the page’s icon and reads unread counts from its title.').waitFor();
    await shot(page, 'add-address.png');
    // Enter picks the address tile; without a name the site is stored under its host without "www.".
    await page.getByLabel('Search services').press('Enter');
    await page.getByRole('heading', { name: 'Add custom website', level: 1 }).waitFor();
    assert.equal(await page.getByLabel('URL').inputValue(), 'https://www.wiki.example.org/start');
    assert.equal(await page.getByLabel('Name').getAttribute('placeholder'), 'wiki.example.org');
    await page.getByLabel('URL').press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'add_service'));
    const [added] = await calls(page, 'add_service');
    assert.deepEqual([added.service.recipeId, added.service.name, added.service.url], [
      'custom',
      'wiki.example.org',
      'https://www.wiki.example.org/start',
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps add_service errors in the form word for word, and a failed options save is a toast', async () => {
    const { page, problems } = await openPreview(chrome, { failures: { add_service: 'name is longer than 80 characters' } });
    await openAdd(page);
    await search(page, 'gmail');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.getByText('Couldn’t add the service. name is longer than 80 characters').waitFor();
    assert.equal(await page.getByLabel('Name').inputValue(), 'Gmail');
    await page.evaluate(() => {
      window.__ombrixMock.override('add_service', null);
      window.__ombrixMock.override('update_service', () => {
        throw 'service views are not available';
      });
    });
    await page.getByRole('button', { name: 'Add Gmail' }).click();
    await page.getByText('Added Gmail, but couldn’t save its options').waitFor();
    assert.deepEqual(await page.locator('.sidebar .service .name').allTextContents(), ['Gmail']);
    await shot(page, 'add-options-failed.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('switches in rows: described by their row, flipped by keyboard, and their values reach the new service', async () => {
    const { page, problems } = await openPreview(chrome);
    await openAdd(page);
    await search(page, 'telegram');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Add Telegram', level: 1 }).waitFor();
    const awake = page.getByRole('switch', { name: 'Keep awake' });
    const notify = page.getByRole('switch', { name: 'Show notifications' });
    const secret = page.getByRole('switch', { name: 'Private' });
    assert.equal(await awake.getAttribute('aria-checked'), 'true', 'a chat recipe starts kept awake');
    const description = await awake.evaluate((el) => document.getElementById(el.getAttribute('aria-describedby'))?.textContent);
    assert.equal(description, 'Load at startup and never sleep, so messages arrive in the background.');
    // Name, then the three switches, in that order.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'add-name');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'add-url');
    assert.equal(await page.getByLabel('URL').inputValue(), 'https://web.telegram.org/a/');
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Show notifications');
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Keep awake');
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    assert.deepEqual(
      [await notify.getAttribute('aria-checked'), await awake.getAttribute('aria-checked'), await secret.getAttribute('aria-checked')],
      ['false', 'false', 'true'],
    );
    await page.getByRole('button', { name: 'Add Telegram' }).press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service'));
    const [added] = await calls(page, 'add_service');
    assert.equal(added.service.private, true, 'a private service is created private');
    const [options] = await calls(page, 'update_service');
    assert.deepEqual([options.service.notifications, options.service.keepAwake], [false, false]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('takes the recipe, name and search the palette handed over, once', async () => {
    const { page, problems } = await openPreview(chrome);
    await page.evaluate(() => {
      const { ui, openView } = window.__ombrixChrome;
      ui.addRecipe = 'discord';
      ui.addName = 'Discord (gaming)';
      openView('add');
    });
    await page.getByRole('heading', { name: 'Add Discord', level: 1 }).waitFor();
    assert.equal(await page.getByLabel('Name').inputValue(), 'Discord (gaming)');
    // Escape: in the name field that holds text it only moves the focus to the heading; then back from the form
    // to the catalogue (on the picked tile), from the tile to the search, closed.
    await page.keyboard.press('Escape');
    assert.equal(await focusedLabel(page), 'Add Discord');
    assert.equal(await page.getByLabel('Name').inputValue(), 'Discord (gaming)');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
    assert.equal(await focusedLabel(page), 'Discord');
    await page.keyboard.press('Escape');
    assert.equal(await focusedLabel(page), 'Search services');
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.view'));
    await page.evaluate(() => {
      window.__ombrixChrome.ui.addQuery = 'mail';
      window.__ombrixChrome.openView('add');
    });
    await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
    assert.equal(await page.getByLabel('Search services').inputValue(), 'mail');
    await page.getByRole('status').filter({ hasText: /services found$/ }).waitFor();
    // The search that holds text keeps Escape for itself (it empties); the next one closes the panel.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.view').count(), 1);
    await until(page, () => document.querySelector('input[type="search"]')?.value === '');
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.view'));
    await page.evaluate(() => window.__ombrixChrome.openView('add'));
    await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
    assert.equal(await page.getByLabel('Search services').inputValue(), '', 'a fresh panel each time');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('the section bar jumps to a category and marks it', async () => {
    const { page, problems } = await openPreview(chrome);
    await openAdd(page);
    const bar = page.getByRole('navigation', { name: 'On this page' });
    assert.equal(await bar.locator('[aria-current="true"]').textContent(), 'Messaging');
    await bar.getByRole('button', { name: 'Development' }).click();
    await until(page, () => document.activeElement?.id === 'add-cat-dev');
    assert.equal(await bar.locator('[aria-current="true"]').textContent(), 'Development');
    await page.getByLabel('Search services').fill('gmail');
    assert.equal(await bar.count(), 0, 'no bar over a search');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
