import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const SERVICES = [service('mail', 'Mail')];

// A chrome that starts locked; `answers` are more mock answers by command (functions' sources run in the page).
function lockedStart(page, { hello = false } = {}) {
  return page.addInitScript((hello) => {
    const first = window.__ombrixMockReady;
    window.__ombrixMockReady = (mock) => {
      first?.(mock);
      mock.override('is_locked', () => true);
      mock.override('unlock', (args) => {
        if (args.password === 'wait') throw 'Too many tries. Wait 30 seconds.';
        return args.password === 'right horse';
      });
      mock.override('hello_available', () => hello);
      mock.override('hello_unlock', () => false);
      mock.override('take_open_request', () => ['mail', 'https://mail.example.com/item/4']);
    };
  }, hello);
}

const field = (page) => page.getByLabel('Password');
const submit = async (page, text) => {
  await field(page).fill(text);
  await page.keyboard.press('Enter');
};
const errorLine = (page) => page.locator('#lock-error');

describe('the lock screen (preview)', () => {
  const chrome = serveBuiltChrome();

  it('a locked start: empty, wrong and refused passwords say so; the right one unlocks and opens the waiting address', async () => {
    const { page, problems } = await openPreview(chrome, { services: SERVICES, extra: { activeService: 'mail' } }, { prepare: (p) => lockedStart(p) });
    await page.getByRole('heading', { name: 'Ombrix is locked' }).waitFor();
    assert.match(await page.locator('.lock').innerText(), /Enter your password to continue\./);
    assert.equal(await page.getByRole('button', { name: 'Use Windows Hello' }).count(), 0);
    assert.equal(await page.locator('.shell').evaluate((el) => el.inert), true);
    assert.equal(await focusedLabel(page), 'Password');
    assert.deepEqual(await calls(page, 'take_open_request'), [], 'nothing is opened while locked');
    await shot(page, 'lock-screen.png');

    const cases = [
      ['', 'Enter your password.'],
      ['wrong', 'Wrong password.'],
      ['wait', 'Too many tries. Wait 30 seconds.'],
    ];
    for (const [text, said] of cases) {
      await submit(page, text);
      await until(page, (said) => document.querySelector('#lock-error').textContent === said, said);
      assert.equal(await field(page).inputValue(), '', `the field is cleared after "${text}"`);
      assert.equal(await focusedLabel(page), 'Password');
    }
    assert.deepEqual((await calls(page, 'unlock')).map((a) => a.password), ['wrong', 'wait']);

    // A press on the screen outside the field keeps the focus in it and moves the window.
    await page.mouse.click(20, 20);
    assert.equal(await focusedLabel(page), 'Password');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'window|start_dragging'));

    await submit(page, 'right horse');
    await until(page, () => !document.querySelector('.lock'));
    assert.equal(await page.locator('.shell').evaluate((el) => el.inert), false);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'navigate_service'));
    assert.deepEqual(await calls(page, 'navigate_service'), [{ id: 'mail', action: 'url', url: 'https://mail.example.com/item/4' }]);
    await until(page, () => document.activeElement?.closest('.sidebar') !== null);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('with lockHello on after an idle lock: Hello once when the window has focus, not again after a wrong password', async () => {
    const { page, problems } = await openPreview(
      chrome,
      { services: SERVICES, settings: { lockHello: true }, extra: { activeService: 'mail' } },
      { prepare: (p) => lockedStart(p, { hello: true }) },
    );
    await page.getByRole('button', { name: 'Use Windows Hello' }).waitFor();
    assert.match(await page.locator('.lock').innerText(), /Enter your password or use Windows Hello\./);
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'hello_unlock').length === 1);
    await submit(page, 'wrong');
    await until(page, () => document.querySelector('#lock-error').textContent === 'Wrong password.');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal((await calls(page, 'hello_unlock')).length, 1);
    assert.equal((await calls(page, 'hello_available')).length, 1);
    // By the button it may be asked again.
    await page.getByRole('button', { name: 'Use Windows Hello' }).click();
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'hello_unlock').length === 2);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('locked by hand: Hello waits until the window has been away, then unlocks', async () => {
    const { page, problems } = await openPreview(chrome, { services: SERVICES, settings: { lockHello: true }, extra: { activeService: 'mail' } }, {
      prepare: (p) =>
        p.addInitScript(() => {
          const first = window.__ombrixMockReady;
          window.__ombrixMockReady = (mock) => {
            first?.(mock);
            mock.override('hello_available', () => true);
            mock.override('hello_unlock', () => true);
          };
        }),
    });
    await until(page, () => !!document.querySelector('.card'));
    await page.evaluate(() => window.__ombrixMock.emit('lock', { on: true, byHand: true }));
    await page.getByRole('button', { name: 'Use Windows Hello' }).waitFor();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.deepEqual(await calls(page, 'hello_unlock'), []);
    await page.evaluate(() => {
      window.dispatchEvent(new Event('blur'));
      window.dispatchEvent(new Event('focus'));
    });
    await until(page, () => !document.querySelector('.lock'));
    assert.equal((await calls(page, 'hello_unlock')).length, 1);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
