import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const SERVICES = [service('meet', 'Meet'), service('chat', 'Team chat')];
const RUNTIME = [{ id: 'meet', status: 'ready', unread: 0, attention: false }];
const seed = { services: SERVICES, runtime: RUNTIME, extra: { activeService: 'meet' } };
const ASK = { no: 7, ver: 0, id: 'meet', name: 'Meet', camera: true, mic: true, screen: false, location: false, host: 'meet.example.com', once: false };
const dialog = (page) => page.getByRole('dialog');
const answers = (page) => calls(page, 'answer_media');

async function openWithClock() {
  return { prepare: (p) => p.clock.install() };
}

async function ask(page, record = ASK) {
  await page.evaluate((r) => window.__ombrixMock.emit('media', r), record);
  await dialog(page).waitFor();
}

describe('the permission prompt (preview)', () => {
  const chrome = serveBuiltChrome();

  it('ignores presses for 500 ms, then allows and keeps the answer in the service', async () => {
    const { page, problems } = await openPreview(chrome, seed, await openWithClock());
    await until(page, () => !!document.querySelector('.card'));
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await ask(page);
    assert.equal(await dialog(page).getByRole('heading').innerText(), 'Meet wants to use your camera and microphone');
    assert.match(await dialog(page).innerText(), /Asked by meet\.example\.com\. Ombrix remembers your answer unless you choose only this time; change it any time in Meet’s details\./);
    assert.equal(await dialog(page).locator('strong').innerText(), 'meet.example.com');
    assert.equal(await focusedLabel(page), 'Don’t allow');
    // The page is covered while the prompt shows.
    await until(page, () => JSON.stringify(window.__ombrixMock.calls.filter((c) => c.name === 'set_overlay').at(-1)?.args) === '{"open":true,"backdrop":true}');
    await shot(page, 'media-prompt.png');

    await page.clock.runFor(400);
    await dialog(page).getByRole('button', { name: 'Allow', exact: true }).click();
    // The page's pending work runs before this evaluation answers (its frames wait on the paused clock).
    await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    assert.deepEqual(await answers(page), [], 'a press within 500 ms');
    await page.clock.runFor(200);
    await dialog(page).getByRole('button', { name: 'Allow', exact: true }).click();
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.deepEqual(await answers(page), [{ no: 7, ver: 0, choice: 'allow' }]);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.app.s.services.find((s) => s.id === 'meet').media), 'allow');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('swallows early or repeated keys and starts the wait again; Tab goes round the buttons; Escape dismisses', async () => {
    const { page, problems } = await openPreview(chrome, seed, await openWithClock());
    await until(page, () => !!document.querySelector('.card'));
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await ask(page, { ...ASK, no: 8, screen: true, once: true, camera: false, mic: false });
    assert.equal(await dialog(page).getByRole('heading').innerText(), 'meet.example.com wants to share your screen');
    assert.deepEqual(await dialog(page).getByRole('button').allInnerTexts(), ['Don’t allow', 'Allow this time']);
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Allow this time');
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Don’t allow');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedLabel(page), 'Allow this time');
    // Enter at 400 ms is swallowed and restarts the wait: at 800 ms a click still does nothing.
    await page.clock.runFor(400);
    await page.keyboard.press('Enter');
    await page.clock.runFor(400);
    await dialog(page).getByRole('button', { name: 'Allow this time' }).click();
    assert.deepEqual(await answers(page), []);
    await page.clock.runFor(200);
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.deepEqual(await answers(page), [{ no: 8, ver: 0, choice: 'dismiss' }]);
    // A once ask keeps no answer in the service.
    assert.equal(await page.evaluate(() => window.__ombrixChrome.app.s.services.find((s) => s.id === 'meet').screen), undefined);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opening the palette over the prompt answers it with dismiss, once', async () => {
    const { page, problems } = await openPreview(chrome, seed);
    await until(page, () => !!document.querySelector('.card'));
    await ask(page);
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = true));
    // The palette is a dialog of its own: the prompt's is the one that goes.
    await until(page, () => !document.querySelector('[role="dialog"][aria-labelledby="media-title"]'));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'answer_media'));
    await page.evaluate(() => (window.__ombrixChrome.ui.palette = false));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    assert.equal(await dialog(page).count(), 0);
    assert.deepEqual(await answers(page), [{ no: 7, ver: 0, choice: 'dismiss' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('takes the same ask widened by the page, and ignores it sent again unchanged', async () => {
    const { page, problems } = await openPreview(chrome, seed, await openWithClock());
    await until(page, () => !!document.querySelector('.card'));
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await ask(page, { ...ASK, camera: false });
    assert.equal(await dialog(page).getByRole('heading').innerText(), 'Meet wants to use your microphone');
    await page.evaluate((r) => window.__ombrixMock.emit('media', r), { ...ASK, ver: 1 });
    await until(page, () => document.getElementById('media-title')?.textContent === 'Meet wants to use your camera and microphone');
    await page.evaluate((r) => window.__ombrixMock.emit('media', r), { ...ASK, ver: 0, camera: false });
    assert.equal(await dialog(page).getByRole('heading').innerText(), 'Meet wants to use your camera and microphone');
    // The widening restarts the guard against presses meant for what was there before.
    await dialog(page).getByRole('button', { name: 'Allow', exact: true }).click();
    assert.deepEqual(await answers(page), []);
    await page.clock.runFor(600);
    await dialog(page).getByRole('button', { name: 'Allow', exact: true }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'answer_media'));
    assert.deepEqual(await answers(page), [{ no: 7, ver: 1, choice: 'allow' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows a failed answer\'s text and stays; an answer that did not end the ask reads the widened one', async () => {
    const { page, problems } = await openPreview(chrome, seed, await openWithClock());
    await until(page, () => !!document.querySelector('.card'));
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => window.__ombrixMock.override('answer_media', () => {
      throw 'That request has already been answered.';
    }));
    await ask(page, { ...ASK, camera: false, mic: false, location: true });
    assert.equal(await dialog(page).getByRole('heading').innerText(), 'Meet wants to know your location');
    await page.clock.runFor(600);
    await dialog(page).getByRole('button', { name: 'Don’t allow' }).click();
    await until(page, () => document.querySelector('[role="dialog"] [role="alert"]')?.textContent === 'That request has already been answered.');
    // Widened meanwhile: the answer to version 0 does not end it; the prompt takes version 1 and waits again.
    await page.evaluate((ask) => {
      const m = window.__ombrixMock;
      m.override('answer_media', (args) => args.ver === 1);
      m.override('get_media', () => ({ ...ask, ver: 1, camera: true }));
    }, { ...ASK, camera: false, mic: false, location: true });
    await dialog(page).getByRole('button', { name: 'Only this time' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'get_media' && window.__ombrixChrome.app.media?.ver === 1));
    await dialog(page).getByRole('button', { name: 'Don’t allow' }).click();
    assert.equal((await answers(page)).length, 2, 'a press right after the widening');
    await page.clock.runFor(600);
    await dialog(page).getByRole('button', { name: 'Don’t allow' }).click();
    await until(page, () => !document.querySelector('[role="dialog"]'));
    assert.deepEqual((await answers(page)).map((a) => [a.ver, a.choice]), [[0, 'deny'], [0, 'once'], [1, 'deny']]);
    assert.equal(await page.evaluate(() => window.__ombrixChrome.app.s.services.find((s) => s.id === 'meet').location), 'deny');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
