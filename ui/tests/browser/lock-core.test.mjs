import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

const PASSWORD = 'Correct horse 42';

// Every file under a folder, as text.
function filesUnder(folder) {
  const texts = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) texts.push(readFileSync(path.join(entry.parentPath ?? entry.path, entry.name), 'utf8'));
  }
  return texts;
}

describe('the app lock set through the Privacy form on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const row = (page, key) => page.locator(`[data-setting="${key}"]`);
  const alertIn = (page, key) => row(page, key).locator('form [role="alert"]');

  async function alertSays(page, key, text) {
    await page.waitForFunction(
      ([key, text]) => document.querySelector(`[data-setting="${key}"] form [role="alert"]`)?.textContent === text,
      [key, text],
    );
  }

  // The settings the core holds, once `check` holds for them (the save goes out without an answer awaited).
  async function storedSettings(core, check) {
    for (let asked = 0; asked < 400; asked++) {
      const settings = (await core.invoke('get_state')).settings;
      if (check(settings)) return settings;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error('the core never stored the expected settings');
  }

  const focusedLabel = (page) => page.evaluate(() => document.activeElement?.labels?.[0]?.querySelector('span')?.textContent ?? '');

  it('keeps a verifier, shows the marker, logs no password; the core’s refusals show in the forms', async () => {
    const core = await startCore({ keep: true });
    let running = true;
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.addInitScript(() => {
        window.__toasts = [];
        new MutationObserver(() => {
          const toast = document.querySelector('.toast .text')?.textContent;
          if (toast && window.__toasts.at(-1) !== toast) window.__toasts.push(toast);
        }).observe(document, { childList: true, subtree: true, characterData: true });
      });
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Privacy and security' }).click();
      await row(page, 'privacy-note').waitFor();

      // The form's own rules speak before the core is asked.
      await row(page, 'app-lock').getByRole('switch', { name: 'Lock with a password' }).click();
      const form = row(page, 'app-lock').locator('form');
      const local = [
        ['abc', 'abc', 'Use at least 4 characters.', 'Password'],
        // Characters, not UTF-16 units: six units, three characters.
        ['😀😀😀', '😀😀😀', 'Use at least 4 characters.', 'Password'],
        [PASSWORD, PASSWORD + '!', 'The passwords don’t match.', 'Repeat the password'],
      ];
      for (const [first, repeat, said, field] of local) {
        await form.getByLabel('Password', { exact: true }).fill(first);
        await form.getByLabel('Repeat the password').fill(repeat);
        await form.getByRole('button', { name: 'Turn on app lock' }).click();
        await alertSays(page, 'app-lock', said);
        assert.equal(await focusedLabel(page), field, said);
      }
      assert.deepEqual(core.invoked('set_lock'), [], 'nothing reaches the core while the form says no');
      // The core counts the same way.
      for (const short of ['abc', '😀😀😀']) {
        await assert.rejects(core.invoke('set_lock', { password: short, current: null }), { message: 'Use at least 4 characters' }, short);
      }

      await form.getByLabel('Repeat the password').fill(PASSWORD);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.__toasts.includes('App lock is on. Ombrix asks for the password when it starts.'));
      await row(page, 'lock-after').waitFor();
      const state = await core.invoke('get_state');
      assert.equal(state.settings.lock, 'set');

      // The password-confirmed changes: a wrong password is the core's sentence in the form, the field keeps
      // the focus; the right one goes through.
      const confirmed = [
        {
          key: 'lock-after',
          // A shorter time is saved at once; a longer one takes the password.
          open: async () => {
            await row(page, 'lock-after').getByRole('radio', { name: '5 min', exact: true }).click();
            await storedSettings(core, (s) => s.lockAfterMinutes === 5);
            await row(page, 'lock-after').getByRole('radio', { name: '1 h', exact: true }).click();
          },
          button: 'Lock after 1 h',
          done: (s) => s.lockAfterMinutes === 60,
        },
        {
          key: 'lock-session',
          // On (where a new lock may already have it) is saved at once; off takes the password.
          open: async () => {
            const toggle = row(page, 'lock-session').getByRole('switch', { name: 'Lock when the computer locks' });
            if ((await toggle.getAttribute('aria-checked')) !== 'true') await toggle.click();
            await storedSettings(core, (s) => s.lockOnSessionLock === true);
            await toggle.click();
          },
          button: 'Turn off',
          done: (s) => s.lockOnSessionLock === false,
        },
      ];
      for (const c of confirmed) {
        await c.open();
        const pwForm = row(page, c.key).locator('form');
        await pwForm.getByRole('button', { name: c.button }).waitFor();
        await pwForm.getByLabel('Current password').fill('not it');
        await page.keyboard.press('Enter');
        await alertSays(page, c.key, 'That isn’t the current password');
        assert.equal(await focusedLabel(page), 'Current password', c.key);
        await pwForm.getByLabel('Current password').fill(PASSWORD);
        await page.keyboard.press('Enter');
        await pwForm.waitFor({ state: 'detached' });
        await storedSettings(core, c.done);
      }
      await page.screenshot({ path: outputPath('core-lock-set.png') });

      // Turning the lock off takes the password too.
      await row(page, 'app-lock').getByRole('switch', { name: 'Lock with a password' }).click();
      await form.getByLabel('Current password').fill('wrong');
      await page.keyboard.press('Enter');
      await alertSays(page, 'app-lock', 'That isn’t the current password');
      assert.equal((await core.invoke('get_state')).settings.lock, 'set');
      await page.keyboard.press('Escape');
      await form.waitFor({ state: 'detached' });
      assert.equal(await alertIn(page, 'app-lock').count(), 0);
      assert.deepEqual(problems, []);
      await page.close();
      running = false;
      await core.stop();

      const stored = JSON.parse(readFileSync(core.statePath, 'utf8')).settings;
      assert.match(stored.lock, /^[^$]+\$[0-9a-f]{64}$/, 'a salted verifier');
      assert.equal(stored.lockAfterMinutes, 60);
      const logs = filesUnder(path.join(core.root, 'state', 'app.ombrix.desktop', 'logs'));
      // The log file is the one this run wrote: the panel's question about Windows Hello is in it.
      assert.match(logs.join('\n'), /hello: not available/);
      const printed = core.lines.filter((l) => 'log' in l).map((l) => l.log);
      for (const text of [...logs, ...printed, readFileSync(core.statePath, 'utf8')]) {
        assert.ok(!text.includes(PASSWORD), `the password in: ${text.slice(0, 200)}`);
      }
    } finally {
      if (running) await core.stop();
      rmSync(core.root, { recursive: true, force: true });
    }
  });
});
