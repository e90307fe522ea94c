import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const SERVICES = [service('mail', 'Mail'), service('chat', 'Team chat')];
const RUNTIME = [
  { id: 'mail', status: 'ready', unread: 0, attention: false },
  { id: 'chat', status: 'ready', unread: 0, attention: false },
];
const seed = { services: SERVICES, runtime: RUNTIME, extra: { activeService: 'mail' } };
const bar = (page) => page.getByRole('search', { name: 'Find in page' });
const line = (page) => bar(page).locator('[aria-live="polite"]');
const findCalls = (page) => calls(page, 'find_in_page');

// find_in_page answers are held until the test gives them, in any order.
async function holdFinds(page) {
  await page.evaluate(() => {
    window.__finds = [];
    window.__ombrixMock.override('find_in_page', (args) => new Promise((resolve, reject) => window.__finds.push({ args, resolve, reject })));
  });
}
const asked = (page, n) => until(page, (n) => window.__finds.length >= n, n);
const give = (page, i, answer) => page.evaluate(([i, a]) => window.__finds[i].resolve(a), [i, answer]);

async function openBar(page) {
  await page.evaluate(() => (window.__ombrixChrome.ui.find = true));
  await bar(page).waitFor();
}

describe('the find bar (preview)', () => {
  const chrome = serveBuiltChrome();

  it('searches as the text changes, by keys, and counts only the latest answer', async () => {
    const { page, problems } = await openPreview(chrome, seed);
    await holdFinds(page);
    await openBar(page);
    assert.equal(await focusedLabel(page), 'Find');
    // The page moves down for the bar: 8 + 36 + 8.
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_layout').at(-1)?.args.rect.top === 52);
    assert.equal(await bar(page).getByRole('button', { name: 'Next match' }).isDisabled(), true);

    await page.keyboard.type('ab');
    await asked(page, 2);
    assert.deepEqual(
      await page.evaluate(() => window.__finds.map((f) => f.args)),
      [
        { id: 'mail', query: 'a', back: false, fresh: true },
        { id: 'mail', query: 'ab', back: false, fresh: true },
      ],
    );
    // The answer to "ab" comes first, then the late one to "a": the count stays that of "ab".
    await give(page, 1, [true, 2]);
    await until(page, () => document.querySelector('.find [aria-live]').textContent === '2 matches');
    await give(page, 0, [true, 9]);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    assert.equal(await line(page).innerText(), '2 matches');

    await page.evaluate(() => window.__ombrixMock.emit('find-pos', ['mail', 1]));
    await until(page, () => document.querySelector('.find [aria-live]').textContent === '1 of 2');
    // Counts of another service, or positions beyond the count, do not show.
    await page.evaluate(() => window.__ombrixMock.emit('find-count', ['chat', 40]));
    await page.evaluate(() => window.__ombrixMock.emit('find-pos', ['mail', 5]));
    await until(page, () => document.querySelector('.find [aria-live]').textContent === '2 matches');
    await page.evaluate(() => window.__ombrixMock.emit('find-count', ['mail', 7]));
    await page.evaluate(() => window.__ombrixMock.emit('find-pos', ['mail', 5]));
    await until(page, () => document.querySelector('.find [aria-live]').textContent === '5 of 7');
    await shot(page, 'find-bar.png');

    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Enter');
    await asked(page, 4);
    assert.deepEqual(
      await page.evaluate(() => window.__finds.slice(2).map((f) => f.args)),
      [
        { id: 'mail', query: 'ab', back: false, fresh: false },
        { id: 'mail', query: 'ab', back: true, fresh: false },
      ],
    );
    // A failed search clears the count and says why.
    await page.evaluate(() => window.__finds[2].resolve([true, 7]));
    await page.evaluate(() => window.__finds[3].reject('the page is gone'));
    await until(page, () => document.querySelector('.find [aria-live]').textContent === 'the page is gone');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('Escape closes it, gives the page the focus and clears the highlights; it reopens with the text selected', async () => {
    const { page, problems } = await openPreview(chrome, seed);
    await openBar(page);
    await page.keyboard.type('inv');
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'find_in_page').length === 3);
    const before = (await calls(page, 'activate_service')).length;
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.find'));
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.find), false);
    assert.deepEqual((await calls(page, 'activate_service')).slice(before), [{ id: 'mail', focus: true }]);
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'find_in_page').length === 4);
    assert.deepEqual((await findCalls(page)).at(-1), { id: 'mail', query: '', back: false, fresh: true });
    // Without the bar the page takes its room back.
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'set_layout').at(-1)?.args.rect.top === 8);

    await openBar(page);
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.value, document.activeElement.selectionStart, document.activeElement.selectionEnd]),
      ['inv', 0, 3],
    );
    // Opened and closed by its button without searching: nothing to clear.
    const searches = (await findCalls(page)).length;
    await bar(page).getByRole('button', { name: 'Close find' }).click();
    await until(page, () => !document.querySelector('.find'));
    assert.equal((await findCalls(page)).length, searches);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('closes when the shown service changes or goes to sleep', async () => {
    const { page, problems } = await openPreview(chrome, seed);
    await openBar(page);
    // The core moves the window to another service, so that the state it holds agrees: a state read the start
    // sent late (the brand pass's) would otherwise put the card back on Mail.
    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'service', id: 'chat' }));
    await until(page, () => !document.querySelector('.find') && !window.__ombrixChrome.ui.find);
    await until(page, () => window.__ombrixMock.state.activeService === 'chat');
    await openBar(page);
    await page.evaluate(() => {
      const asleep = { id: 'chat', status: 'hibernated', unread: 0, attention: false };
      window.__ombrixMock.runtime = window.__ombrixMock.runtime.map((r) => (r.id === 'chat' ? { ...r, ...asleep } : r));
      window.__ombrixMock.emit('runtime', asleep);
    });
    await until(page, () => !document.querySelector('.find') && !window.__ombrixChrome.ui.find);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
