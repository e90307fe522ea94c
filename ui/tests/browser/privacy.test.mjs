import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const LOCKED = { lock: 'set', lockAfterMinutes: 15, lockOnSessionLock: true };

// More mock answers, set in the page before the chrome's first call (the page's policy allows no code from
// text): `extra` maps a command to {value}, {error} or {values} (one after the other, the last one repeating);
// `password` is the app lock's current password.
function answers(page, { password = null, extra = {} } = {}) {
  return page.addInitScript(
    ({ password, extra }) => {
      const first = window.__ombrixMockReady;
      window.__ombrixMockReady = (mock) => {
        first?.(mock);
        mock.lockPassword = password;
        window.__menus = [];
        mock.override('menu|popup', (args) => {
          window.__menus.push(args.items);
          return window.__menuPick ?? null;
        });
        for (const [name, answer] of Object.entries(extra)) {
          let at = 0;
          mock.override(name, () => {
            if ('error' in answer) throw answer.error;
            if ('values' in answer) return structuredClone(answer.values[Math.min(at++, answer.values.length - 1)]);
            return structuredClone(answer.value);
          });
        }
      };
    },
    { password, extra },
  );
}

async function openPrivacy(chrome, seed, options = {}) {
  const opened = await openPreview(chrome, seed, { prepare: (p) => answers(p, options) });
  // The real Settings panel, opened on its Privacy and security section.
  await opened.page.evaluate(() => {
    window.__ombrixChrome.ui.settingsSection = 'privacy';
    window.__ombrixChrome.openView('settings');
  });
  await opened.page.locator('.settings h2', { hasText: 'Privacy and security' }).waitFor();
  await opened.page.locator('[data-setting="privacy-note"]').waitFor();
  return opened;
}

// The focused control's name: its aria-label, the text of its label, or its own text.
const focusedLabel = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el?.getAttribute('aria-label') || el?.labels?.[0]?.querySelector('span')?.textContent || el?.textContent?.trim() || el?.tagName;
  });

const row = (page, key) => page.locator(`[data-setting="${key}"]`);
const alertIn = (page, key) => row(page, key).locator('form [role="alert"]');
const settingsSent = (page) => calls(page, 'update_settings').then((list) => list.map((a) => a.settings));

describe('privacy and security (preview)', () => {
  const chrome = serveBuiltChrome();

  it('the privacy note follows the platform and what the engine reports', async () => {
    const cases = [
      {
        platform: 'windows',
        passkeys: { value: false },
        sandbox: { value: 'On' },
        hello: { value: true },
        desc: /sign-ins stay on this computer\. Passkeys and security keys don’t work .* Pages can’t read your files\.$/,
        tip: /encrypted by WebView2 with your Windows account/,
        helloRow: 1,
      },
      {
        platform: 'linux',
        passkeys: { value: true },
        sandbox: { value: 'Off: no user namespaces' },
        hello: { value: false },
        desc: /sign-ins stay on this computer\. Sandbox off: no user namespaces$/,
        tip: /unencrypted in each service’s own folder \(WebKitGTK doesn’t encrypt them\)/,
        helloRow: 0,
      },
      {
        platform: 'linux',
        passkeys: { error: 'no engine' },
        sandbox: { error: 'no engine' },
        hello: { error: 'no engine' },
        desc: /^No telemetry or crash reports are sent\. Service pages load from their own sites, and sign-ins stay on this computer\.$/,
        tip: /unencrypted/,
        helloRow: 0,
      },
    ];
    for (const c of cases) {
      const { page, problems } = await openPrivacy(
        chrome,
        { services: [service('mail', 'Mail')], settings: LOCKED, extra: { platform: c.platform } },
        { password: 'old pass', extra: { get_passkeys: c.passkeys, get_sandbox: c.sandbox, hello_available: c.hello } },
      );
      const note = row(page, 'privacy-note');
      // Both reads answered (or failed) before the note is judged.
      await until(page, () => ['get_passkeys', 'get_sandbox'].every((n) => window.__ombrixMock.calls.some((x) => x.name === n)));
      await until(page, (source) => new RegExp(source).test(document.querySelector('[data-setting="privacy-note"] .desc')?.textContent ?? ''), c.desc.source);
      assert.match(await note.locator('.desc').innerText(), c.desc, c.platform);
      await note.getByRole('button', { name: 'More about Privacy' }).click();
      const tip = await note.locator('.desc').innerText();
      assert.match(tip, c.tip);
      if (c.platform === 'linux') assert.doesNotMatch(tip, /WebView2|Windows account/);
      await page.waitForFunction(() => window.__ombrixMock.calls.some((x) => x.name === 'hello_available'));
      if (c.helloRow) await row(page, 'lock-hello').waitFor();
      assert.equal(await row(page, 'lock-hello').count(), c.helloRow);
      if (c.platform === 'linux' && c.helloRow === 0 && c.passkeys.value === true) await shot(page, 'privacy-linux.png');
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('lock when away: a stricter time saves at once, a later one or never asks for the password', async () => {
    const { page, problems } = await openPrivacy(chrome, { settings: LOCKED }, { password: 'old pass' });
    const choice = row(page, 'lock-after').getByRole('radiogroup', { name: 'Lock when away or idle' });

    await choice.getByRole('radio', { name: '5 min', exact: true }).click();
    await until(page, () => window.__ombrixMock.state.settings.lockAfterMinutes === 5);
    assert.equal(await row(page, 'lock-after').locator('form').count(), 0);
    assert.equal((await settingsSent(page)).at(-1).lockAfterMinutes, 5);

    const cases = [
      ['1 h', 'Lock after 1 h', 60],
      ['Never', 'Never lock when away or idle', 0],
    ];
    for (const [radio, button, minutes] of cases) {
      await choice.getByRole('radio', { name: radio, exact: true }).click();
      const form = row(page, 'lock-after').locator('form');
      await form.getByRole('button', { name: button }).waitFor();
      assert.equal(await focusedLabel(page), 'Current password');
      assert.match(await form.innerText(), /Locking later, or never, takes the password\./);
      // A wrong password: the core's text in the form's alert, the focus kept in the field.
      await page.keyboard.type('wrong');
      await page.keyboard.press('Enter');
      await until(page, () => document.querySelector('[data-setting="lock-after"] form [role="alert"]')?.textContent !== '');
      assert.equal(await alertIn(page, 'lock-after').innerText(), 'That isn’t the current password');
      assert.equal(await focusedLabel(page), 'Current password');
      await page.keyboard.type('x');
      assert.equal(await alertIn(page, 'lock-after').innerText(), '', 'typing clears the error');
      await page.getByLabel('Current password').fill('old pass');
      await page.keyboard.press('Enter');
      await until(page, (m) => window.__ombrixMock.state.settings.lockAfterMinutes === m, minutes);
      await until(page, () => !document.querySelector('[data-setting="lock-after"] form'));
      assert.deepEqual((await calls(page, 'set_lock_after')).at(-1), { minutes, current: 'old pass' });
      assert.equal(await focusedLabel(page), radio, 'the focus goes back to the choice');
    }
    // The arrow keys leave the focus on the choice while the form opens under it.
    await choice.getByRole('radio', { name: 'Never', exact: true }).focus();
    await page.keyboard.press('ArrowRight');
    await until(page, () => window.__ombrixMock.state.settings.lockAfterMinutes === 1);
    await page.keyboard.press('ArrowRight');
    await row(page, 'lock-after').locator('form').getByRole('button', { name: 'Lock after 5 min' }).waitFor();
    assert.equal(await focusedLabel(page), '5 min');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('the session lock asks for the password to turn off, not to turn on', async () => {
    const { page, problems } = await openPrivacy(chrome, { settings: LOCKED }, { password: 'old pass' });
    const toggle = row(page, 'lock-session').getByRole('switch', { name: 'Lock when the computer locks' });
    await toggle.click();
    const form = row(page, 'lock-session').locator('form');
    await form.getByRole('button', { name: 'Turn off' }).waitFor();
    assert.equal(await toggle.getAttribute('aria-checked'), 'false', 'the switch shows what was asked for');
    assert.match(await form.innerText(), /Turning this off takes the password\./);
    // Escape cancels: the form closes, the switch is as stored and has the focus.
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('[data-setting="lock-session"] form'));
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    assert.equal(await focusedLabel(page), 'Lock when the computer locks');
    assert.ok(await page.locator('.view').isVisible(), 'Escape in the form leaves the panel open');

    await toggle.click();
    await page.getByLabel('Current password').fill('old pass');
    await form.getByRole('button', { name: 'Turn off' }).click();
    await until(page, () => window.__ombrixMock.state.settings.lockOnSessionLock === false);
    assert.deepEqual(await calls(page, 'set_lock_session_off'), [{ current: 'old pass' }]);

    const before = (await settingsSent(page)).length;
    await toggle.click();
    await until(page, () => window.__ombrixMock.state.settings.lockOnSessionLock === true);
    assert.equal(await row(page, 'lock-session').locator('form').count(), 0);
    assert.equal((await settingsSent(page)).slice(before).at(-1).lockOnSessionLock, true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('turning the app lock on: the rules, keyboard, the marker in the state and the way back off', async () => {
    const { page, problems } = await openPrivacy(chrome, { extra: { restoredFrom: '2026-12-01' } });
    const lockRow = row(page, 'app-lock');
    const toggle = lockRow.getByRole('switch', { name: 'Lock with a password' });
    assert.equal(await row(page, 'lock-after').count(), 0, 'no lock, no lock-when-away row');
    assert.match(await page.locator('.restored').innerText(), /If you used the app lock or a custom download folder, set them again\./);

    await toggle.click();
    const form = lockRow.locator('form');
    await form.getByRole('button', { name: 'Turn on app lock' }).waitFor();
    assert.equal(await focusedLabel(page), 'Password');
    assert.match(await form.innerText(), /It can’t be recovered\. If you forget it, quit Ombrix and delete the “lock” line/);

    // Tab goes round the form's fields and buttons; Shift+Tab goes back round.
    const order = [];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      order.push(await focusedLabel(page));
    }
    assert.deepEqual(order, ['Repeat the password', 'Cancel', 'Turn on app lock', 'Password', 'Repeat the password']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedLabel(page), 'Turn on app lock');

    const cases = [
      ['abc', 'abc', 'Use at least 4 characters.', 'Password'],
      ['abcd', 'abce', 'The passwords don’t match.', 'Repeat the password'],
    ];
    for (const [first, second, said, focus] of cases) {
      await page.getByLabel('Password', { exact: true }).fill(first);
      await page.getByLabel('Repeat the password').fill(second);
      await form.getByRole('button', { name: 'Turn on app lock' }).click();
      await until(page, (said) => document.querySelector('[data-setting="app-lock"] form [role="alert"]')?.textContent === said, said);
      assert.equal(await focusedLabel(page), focus);
    }
    assert.deepEqual(await calls(page, 'set_lock'), [], 'nothing is sent while the form says no');

    await page.getByLabel('Password', { exact: true }).fill('right horse');
    await page.getByLabel('Repeat the password').fill('right horse');
    await page.keyboard.press('Enter');
    await until(page, () => window.__toasts.includes('App lock is on. Ombrix asks for the password when it starts.'));
    await until(page, () => !document.querySelector('[data-setting="app-lock"] form'));
    assert.deepEqual(await calls(page, 'set_lock'), [{ password: 'right horse', current: null }]);
    assert.equal(await focusedLabel(page), 'Lock with a password');
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    const stored = await page.evaluate(() => window.__ombrixChrome.app.s.settings.lock);
    assert.equal(stored, 'set', 'the chrome holds only the marker');
    await row(page, 'lock-after').waitFor();
    await row(page, 'lock-now').waitFor();
    assert.match(await row(page, 'lock-now').innerText(), /Also in the command palette \(Ctrl\+Shift\+P\)\./);
    assert.equal(await page.locator('.restored').count(), 0, 'a new password ends the restored note');
    await shot(page, 'privacy-lock-on.png');

    // Off: the current password, a refusal in the form, then the toast.
    await toggle.click();
    await form.getByRole('button', { name: 'Turn off app lock' }).waitFor();
    assert.equal(await focusedLabel(page), 'Current password');
    await page.keyboard.type('nope');
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('[data-setting="app-lock"] form [role="alert"]')?.textContent === 'That isn’t the current password');
    assert.equal(await focusedLabel(page), 'Current password');
    await page.getByLabel('Current password').fill('right horse');
    await page.keyboard.press('Enter');
    await until(page, () => window.__toasts.includes('App lock is off.'));
    assert.equal(await page.evaluate(() => window.__ombrixMock.state.settings.lock), null);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('the search finds the lock and Windows Hello rows only while they are drawn', async () => {
    const finder = (page) => page.getByRole('combobox', { name: 'Search settings' });
    // The titles the finder offers for a query (none when it says "No settings match").
    async function hits(page, query) {
      await finder(page).fill(query);
      await page.locator('.finder [role="listbox"], .finder [role="status"]').first().waitFor();
      return page.locator('.finder [role="option"] .title').allTextContents();
    }
    const HELLO = 'Unlock with Windows Hello';
    const AWAY = 'Lock when away or idle';
    const cases = [
      { name: 'no Hello, no lock', hello: false, settings: {}, shown: { hello: false, away: false } },
      { name: 'Hello, a lock', hello: true, settings: LOCKED, shown: { hello: true, away: true } },
    ];
    for (const c of cases) {
      const { page, problems } = await openPrivacy(
        chrome,
        // Windows Hello is searchable on Windows only.
        { settings: c.settings, extra: { platform: 'windows' } },
        { password: 'old pass', extra: { hello_available: { value: c.hello } } },
      );
      await until(page, () => window.__ombrixMock.calls.some((x) => x.name === 'hello_available'));
      assert.equal((await hits(page, 'windows hello')).includes(HELLO), c.shown.hello, c.name);
      assert.equal((await hits(page, 'lock idle')).includes(AWAY), c.shown.away, c.name);
      assert.equal(await row(page, 'lock-hello').count(), c.shown.hello ? 1 : 0, c.name);
      assert.equal(await row(page, 'lock-after').count(), c.shown.away ? 1 : 0, c.name);
      if (c.shown.hello) {
        // A hit opens its row: Enter puts the focus on the row's control.
        await hits(page, 'windows hello');
        await finder(page).press('Enter');
        await until(page, (label) => document.activeElement?.getAttribute('aria-label') === label, HELLO);
      } else {
        // A lock set here brings its rows into the search.
        await finder(page).press('Escape');
        await row(page, 'app-lock').getByRole('switch', { name: 'Lock with a password' }).click();
        await page.getByLabel('Password', { exact: true }).fill('right horse');
        await page.getByLabel('Repeat the password').fill('right horse');
        await page.keyboard.press('Enter');
        await row(page, 'lock-after').waitFor();
        assert.ok((await hits(page, 'lock idle')).includes(AWAY), 'the lock-when-away row after the lock is set');
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  it('a refused turning on is a toast with the core’s text', async () => {
    const { page, problems } = await openPrivacy(chrome, { failures: { set_lock: 'Unlock Ombrix first' } });
    await row(page, 'app-lock').getByRole('switch').click();
    await page.getByLabel('Password', { exact: true }).fill('right horse');
    await page.getByLabel('Repeat the password').fill('right horse');
    await page.keyboard.press('Enter');
    await until(page, () => window.__toasts.includes('Couldn’t change the app lock: Unlock Ombrix first'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('the restored note while a lock is set leaves the app lock out; Dismiss focuses the group', async () => {
    const { page, problems } = await openPrivacy(chrome, { settings: LOCKED, extra: { restoredFrom: '2026-12-01' } }, { password: 'p4ss' });
    assert.equal(
      await page.locator('.restored p').innerText(),
      'Settings were restored from the backup of 2026-12-01. If you used a custom download folder, set it again.',
    );
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await until(page, () => !document.querySelector('.restored'));
    assert.equal(await page.evaluate(() => `${document.activeElement.tagName} ${document.activeElement.textContent}`), 'H3 App lock');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('site permissions: the filter, chips with their menus, private services and Reset', async () => {
    const services = [
      service('plain', 'Plain'),
      service('cam', 'Cam', 'custom', { media: 'allow' }),
      service('priv', 'Private chat', 'custom', { private: true, location: 'allow' }),
      service('where', 'Maps', 'custom', { location: 'deny' }),
    ];
    const { page, problems } = await openPrivacy(chrome, { services });
    const lines = page.locator('[data-perm]');
    const names = () => lines.evaluateAll((els) => els.map((el) => el.dataset.perm));
    assert.deepEqual(await names(), ['cam', 'where'], 'an old allow of a private service counts as asking');

    await page.getByRole('button', { name: 'Show all services' }).click();
    assert.deepEqual(await names(), ['plain', 'cam', 'priv', 'where']);
    const chip = page.getByRole('button', { name: 'Location for Private chat: Ask' });
    assert.equal(await chip.innerText(), 'Location: Ask');
    await chip.click();
    await until(page, () => window.__menus.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__menus[0]), [
      { id: 'ask', text: 'Ask', checked: true, enabled: true },
      { id: 'allow', text: 'Allow (a private service asks every time)', checked: false, enabled: false },
      { id: 'deny', text: 'Don’t allow', checked: false, enabled: true },
    ]);

    // A pick stores the answer and says so.
    await page.evaluate(() => (window.__menuPick = 'deny'));
    await page.getByRole('button', { name: 'Camera and microphone for Plain: Ask' }).click();
    await until(page, () => window.__ombrixMock.state.services[0].media === 'deny');
    await until(page, () => window.__said.includes('Camera and microphone for Plain: Don’t allow'));
    await page.getByRole('button', { name: 'Camera and microphone for Plain: Don’t allow' }).waitFor();

    await page.getByRole('button', { name: 'Notifications for Maps: On' }).click();
    await until(page, () => window.__ombrixMock.state.services[3].notifications === false);
    await page.getByRole('button', { name: 'Notifications for Maps: Off' }).waitFor();

    await page.getByRole('button', { name: 'Show only services with an answer' }).click();
    assert.deepEqual(await names(), ['plain', 'cam', 'where']);
    // Reset puts every kind back to asking; the line goes and the focus lands on the next one.
    await page.getByRole('button', { name: 'Reset site permissions of Cam' }).click();
    await until(page, () => !document.querySelector('[data-perm="cam"]'));
    const cam = await page.evaluate(() => window.__ombrixMock.state.services.find((s) => s.id === 'cam'));
    assert.deepEqual([cam.media, cam.screen, cam.location], ['ask', 'ask', 'ask']);
    assert.equal(await focusedLabel(page), 'Camera and microphone for Maps: Ask');
    await shot(page, 'privacy-permissions.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('with no answer anywhere the list says so and offers all services; the system’s own blocks are named', async () => {
    const { page, problems } = await openPrivacy(
      chrome,
      { services: [service('plain', 'Plain'), service('p', 'P', 'custom', { private: true, media: 'allow' })] },
      { extra: { os_privacy: { value: ['screen', 'camera'] } } },
    );
    assert.equal(await page.locator('[data-perms-empty]').innerText(), 'You haven’t allowed or blocked anything for a site yet.');
    // Screen sharing has no line in this list, so only the camera's block is said.
    await page.locator('.os-note').waitFor();
    assert.deepEqual(await page.locator('.os-note').allInnerTexts(), [
      'Your system’s privacy settings block the camera for Ombrix, so no service can use it. Open the camera privacy settings',
    ]);
    await page.getByRole('button', { name: 'Open the camera privacy settings' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'open_os_privacy'));
    assert.deepEqual(await calls(page, 'open_os_privacy'), [{ kind: 'camera' }]);
    await page.getByRole('button', { name: 'Show all services' }).click();
    assert.deepEqual(await page.locator('[data-perm]').evaluateAll((els) => els.map((el) => el.dataset.perm)), ['plain', 'p']);
    assert.equal(await page.locator('[data-perms-empty]').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('extensions: the list, reach, use counts and removal in place', async () => {
    const ten = Array.from({ length: 10 }, (_, i) => `s${i}.example.com`);
    const status = { supported: true, runtimeOk: false, reach: { bw: { sites: ten, moreSites: 2, clipboard: true } } };
    const { page, problems } = await openPrivacy(
      chrome,
      {
        services: [service('a', 'A', 'custom', { extensions: ['bw'] }), service('b', 'B', 'custom', { extensions: ['bw'], private: true })],
        settings: { extensionsOn: true, extensions: [{ id: 'bw', name: 'Bitwarden', version: '2024.1', folder: 'bw' }] },
      },
      { extra: { extensions_status: { value: status } } },
    );
    const panel = row(page, 'extensions');
    await panel.getByText('Bitwarden 2024.1').waitFor();
    assert.equal(await panel.getByText('On in 1 service').count(), 1, 'a private service does not run it');
    await panel.locator('#ext-reach-bw').waitFor();
    assert.deepEqual(await panel.locator('#ext-reach-bw li').allInnerTexts(), [
      `Read and change pages on ${ten.join(', ')} and 2 more sites`,
      'Read and change the clipboard',
    ]);
    assert.equal(await panel.getByRole('alert').innerText(), 'Your WebView2 Runtime is too old for extensions: update Microsoft Edge WebView2');
    const helpLast = await panel.locator('.texts').evaluate((el) => el.lastElementChild?.textContent);
    assert.match(helpLast, /^Download the extension’s build/);

    await panel.getByRole('button', { name: 'Remove Bitwarden…' }).click();
    await panel.getByText('Remove Bitwarden from every service?').waitFor();
    assert.equal(await focusedLabel(page), 'Cancel');
    await page.keyboard.press('Escape');
    await until(page, () => document.activeElement?.dataset.remove === 'bw');
    await panel.getByRole('button', { name: 'Remove Bitwarden…' }).click();
    await panel.getByRole('button', { name: 'Remove', exact: true }).click();
    await panel.getByText('No extensions yet.').waitFor();
    assert.deepEqual(await calls(page, 'remove_extension'), [{ id: 'bw' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('extensions off hides the list and buttons; on again reads the status anew; errors stay in the panel', async () => {
    const { page, problems } = await openPrivacy(
      chrome,
      { settings: { extensionsOn: true, extensions: [{ id: 'x', name: 'Tool', version: '1', folder: 'x' }] } },
      {
        extra: {
          extensions_status: {
            values: [
              { supported: true, runtimeOk: true, reach: { x: {} } },
              { supported: true, runtimeOk: true, reach: { x: { cookies: true } } },
            ],
          },
          add_extension: { error: 'That file isn’t a .crx extension' },
        },
      },
    );
    const panel = row(page, 'extensions');
    await panel.locator('#ext-reach-x li', { hasText: 'No page access' }).waitFor();
    await panel.getByRole('switch', { name: 'Allow browser extensions' }).click();
    await until(page, () => window.__ombrixMock.state.settings.extensionsOn === false);
    await until(page, () => !document.querySelector('[data-setting="extensions"] #ext-reach-x'));
    assert.equal(await panel.getByRole('button', { name: 'Add from a folder…' }).count(), 0);
    assert.equal(await panel.getByText('Tool 1').count(), 0);
    await until(page, () => window.__toasts.includes('Ombrix reloads its services to apply this'));

    await panel.getByRole('switch', { name: 'Allow browser extensions' }).click();
    await panel.locator('#ext-reach-x li', { hasText: 'Read and change cookies' }).waitFor();
    await panel.getByRole('button', { name: 'Add a .crx file…' }).click();
    await until(page, () => document.querySelector('[data-setting="extensions"] [role="alert"]')?.textContent.includes('.crx'));
    assert.equal(await panel.getByRole('alert').innerText(), 'Couldn’t add the extension: That file isn’t a .crx extension');
    assert.deepEqual(await calls(page, 'add_extension'), [{ file: true }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('where the engine runs no extensions: the status text and no add buttons', async () => {
    const { page, problems } = await openPrivacy(
      chrome,
      { settings: { extensionsOn: true }, extra: { platform: 'linux' } },
      { extra: { extensions_status: { value: { supported: false, runtimeOk: null, reach: {} } } } },
    );
    const panel = row(page, 'extensions');
    await panel.getByText('This system’s web engine doesn’t run browser extensions, so none can be added here.').waitFor();
    assert.equal(await panel.getByRole('button', { name: /^Add / }).count(), 0);
    assert.equal(await panel.getByText(/WebView2/).count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('backup rows: save with its toast, the automatic backup date, and a failure as a toast', async () => {
    const { page, problems } = await openPrivacy(
      chrome,
      { failures: { show_backups: 'no file manager' } },
      { extra: { last_auto_backup: { value: '2026-12-18' } } },
    );
    await row(page, 'backup').getByRole('button', { name: 'Save backup' }).click();
    await until(page, () => window.__toasts.includes('Backup saved to /home/user/ombrix-backup-2026-12-19.json'));
    await until(page, () => /Last made .*2026\. A daily copy, newest 7 kept\./.test(document.querySelector('[data-setting="auto-backup"] .desc')?.textContent));
    await row(page, 'auto-backup').getByRole('button', { name: 'Show folder' }).click();
    await until(page, () => window.__toasts.includes('Couldn’t open the folder: no file manager'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
