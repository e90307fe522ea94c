import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { createServer } from 'vite';
import { service, shot } from './preview.mjs';
import { launchBrowser, watchPage } from './setup.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

describe('the shortcuts editor (preview, on its own page)', () => {
  let server;
  let browser;
  let origin;
  before(async () => {
    server = await createServer({ root: path.resolve(here, '../..'), logLevel: 'error', server: { host: '127.0.0.1', port: 0 } });
    await server.listen();
    origin = server.resolvedUrls.local[0].replace(/\/$/, '');
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function open(seed = {}) {
    const page = await browser.newPage({ viewport: { width: 900, height: 1400 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    await page.goto(origin + '/bench/blank.html');
    await page.evaluate(async (seed) => {
      const harness = await import('/tests/browser/harness/shortcuts.js');
      await harness.start(seed);
    }, seed);
    await page.locator('table[data-setting="shortcuts"]').waitFor();
    return { page, problems };
  }

  const settings = (page) => page.evaluate(() => window.__ombrixMock.state.settings);
  const saves = (page) => page.evaluate(() => window.__ombrixMock.calls.filter((c) => c.name === 'update_settings').length);
  const toast = (page) => page.evaluate(() => window.__ombrixChrome.ui.toast);
  const button = (page, name) => page.getByRole('button', { name: new RegExp(`^Change key for ${name}, now `) });

  it('refuses a taken key with its message and goes on recording, then stores a free one', async () => {
    const { page, problems } = await open();
    await button(page, 'Find in page').click();
    await page.waitForFunction(() => window.__ombrixChrome.ui.live === 'Press the new key combination, or Escape to cancel');
    assert.equal(await button(page, 'Find in page').innerText(), 'Press keys…');
    for (const [keys, message] of [
      ['Control+J', 'Ctrl+J is already the key for Downloads.'],
      ['Control+C', 'Ctrl+C is kept for the system or Ombrix.'],
      ['k', 'Hold Ctrl or Alt with the key.'],
    ]) {
      await page.keyboard.press(keys);
      await page.waitForFunction((m) => window.__ombrixChrome.ui.toast === m, message);
    }
    // Shift alone does nothing; recording goes on.
    await page.keyboard.press('Shift');
    assert.equal(await button(page, 'Find in page').innerText(), 'Press keys…');
    assert.equal(await saves(page), 0);
    await page.keyboard.press('Control+E');
    await page.waitForFunction(() => window.__ombrixMock.state.settings.keyMap?.find === 'mod+e');
    await page.waitForFunction(() => window.__ombrixChrome.ui.live === 'Find in page: Ctrl+E');
    assert.equal(await button(page, 'Find in page').innerText(), 'Ctrl+E');
    await page.getByRole('button', { name: 'Reset Find in page to Ctrl+F' }).waitFor();
    await shot(page, 'shortcuts-editor.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('stores nothing for Ctrl+P while recording print, and removes its entry', async () => {
    const { page } = await open({ settings: { keyMap: { print: 'mod+e' } } });
    await button(page, 'Print page').click();
    await page.keyboard.press('Control+P');
    await page.waitForFunction(() => !('print' in (window.__ombrixMock.state.settings.keyMap ?? {})));
    assert.deepEqual((await settings(page)).keyMap, {});
    await page.close();
  });

  it('stops recording on Escape without a change', async () => {
    const { page } = await open();
    await button(page, 'Downloads').click();
    await page.keyboard.press('Escape');
    assert.equal(await button(page, 'Downloads').innerText(), 'Ctrl+J');
    assert.equal(await saves(page), 0);
    await page.close();
  });

  it('moves the jump keys to Alt from the menu and shows the hold row off', async () => {
    const { page } = await open({ menuPick: 'alt' });
    await button(page, 'Jump to service 1–9').click();
    await page.waitForFunction(() => window.__ombrixMock.state.settings.keyMap?.service === 'alt+1');
    assert.equal(await button(page, 'Jump to service 1–9').innerText(), 'Alt+1…9');
    const hold = page.getByRole('switch', { name: 'Hold to show the 1–9 service numbers key (Ctrl)' });
    assert.equal(await hold.getAttribute('aria-checked'), 'false');
    await page.close();
  });

  it('switches an action off and has no switch for the palette', async () => {
    const { page } = await open();
    assert.equal(await page.getByRole('switch', { name: /^Command palette key/ }).count(), 0);
    await page.getByRole('switch', { name: 'Mute all sound on / off key (Ctrl+Shift+M)' }).click();
    await page.waitForFunction(() => JSON.stringify(window.__ombrixMock.state.settings.disabledKeys) === '["mute"]');
    await page.getByRole('button', { name: 'Reset all keys' }).waitFor();
    await page.close();
  });

  it('refuses "Reset all keys" while a service holds a default key, naming it', async () => {
    const { page } = await open({
      services: [service('slack', 'Slack', 'custom', { key: 'mod+shift+j' })],
      settings: { keyMap: { find: 'mod+e' } },
    });
    await page.getByRole('button', { name: 'Reset all keys' }).click();
    await page.waitForFunction(() => window.__ombrixChrome.ui.toast === 'Ctrl+Shift+J is already the key for Slack.');
    assert.equal((await settings(page)).keyMap.find, 'mod+e');
    assert.equal(await saves(page), 0);
    assert.equal(await toast(page), 'Ctrl+Shift+J is already the key for Slack.');
    await page.close();
  });
});
