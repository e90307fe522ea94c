import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const GIB = 2 ** 30;

async function openSettings(page, section = 'general') {
  await page.evaluate((section) => {
    window.__ombrixChrome.ui.settingsSection = section;
    window.__ombrixChrome.openView('settings');
  }, section);
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
}

function finder(page) {
  return page.getByRole('combobox', { name: 'Search settings' });
}

async function sectionShown(page, title) {
  await page.locator('.settings h2', { hasText: title }).waitFor();
}

async function lastSettings(page) {
  return (await calls(page, 'update_settings')).at(-1)?.settings;
}

async function toasts(page) {
  return page.evaluate(() => window.__toasts);
}

describe('the Settings panel (preview)', () => {
  const chrome = serveBuiltChrome();

  it('finds a setting by its words, previews it after 250 ms and focuses its control on Enter', async () => {
    const start = new Date('2026-06-20T10:00:00').getTime();
    const { page, problems } = await openPreview(
      chrome,
      { services: [service('a', 'Alpha')] },
      { prepare: (p) => p.clock.install({ time: start }) },
    );
    await openSettings(page);
    await finder(page).focus();
    // From here on time moves only when the test says so.
    await page.clock.pauseAt(start + 60_000);
    await page.keyboard.type('gpu');
    const options = page.getByRole('listbox', { name: 'Matching settings' }).getByRole('option');
    await options.first().waitFor();
    assert.deepEqual(await options.first().locator('span').allTextContents(), ['Use hardware acceleration', 'Memory']);
    await page.clock.runFor(200);
    assert.equal(await page.locator('.settings h2').textContent(), 'General');
    await page.clock.runFor(60);
    await sectionShown(page, 'Memory');
    // The preview leaves the focus in the search box.
    assert.equal(await focusedLabel(page), 'Search settings');
    await page.keyboard.press('Enter');
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Use hardware acceleration');
    assert.equal(await page.locator('[data-setting="hardware-acceleration"].found').count(), 1);
    await page.clock.runFor(1300);
    assert.equal(await page.locator('[data-setting="hardware-acceleration"].found').count(), 0);

    // Under three letters only titles count; Down wraps, Escape empties the box and keeps the panel.
    await finder(page).fill('ha');
    const titles = await options.locator('.title').allTextContents();
    assert.equal(titles[0], 'Use hardware acceleration');
    for (const title of titles) assert.match(title.toLowerCase(), /h.*a/, title);
    await finder(page).press('ArrowUp');
    assert.equal(await options.last().getAttribute('aria-selected'), 'true');
    await finder(page).press('ArrowDown');
    assert.equal(await options.first().getAttribute('aria-selected'), 'true');
    await finder(page).fill('zzqqxx');
    await page.getByText('No settings match').waitFor();
    await finder(page).press('Escape');
    assert.equal(await finder(page).inputValue(), '');
    assert.equal(await page.getByRole('heading', { name: 'Settings', level: 1 }).count(), 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('opens every section from the keyboard with its title', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('a', 'Alpha'), service('b', 'Beta')],
      workspaces: [{ id: 'w', name: 'Work', color: '#4f8cff' }],
    });
    await openSettings(page);
    await finder(page).focus();
    const titles = ['General', 'Appearance', 'Notifications', 'Privacy and security', 'Memory', 'Workspaces', 'Shortcuts', 'About'];
    await page.keyboard.press('Tab');
    for (const [i, title] of titles.entries()) {
      if (i > 0) await page.keyboard.press('Tab');
      assert.equal(await focusedLabel(page), title);
      await page.keyboard.press('Enter');
      await sectionShown(page, title);
      assert.equal(await page.getByRole('region', { name: `Settings, ${title}` }).count(), 1);
      await shot(page, `settings-${title.split(' ')[0].toLowerCase()}.png`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('reveals the row a navigate event names and focuses its control', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => service(id, id.toUpperCase())),
    });
    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'settings', section: 'memory', focus: 'keep-awake' }));
    await sectionShown(page, 'Memory');
    // The list starts collapsed with six services; going to a row inside it opens it.
    await until(page, () => document.activeElement?.closest('[data-setting="keep-awake"]') !== null);
    await page.getByRole('button', { name: 'Wake A' }).waitFor();
    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'settings', section: 'notifications', focus: 'mute-all' }));
    await sectionShown(page, 'Notifications');
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Mute all sound');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('saves General and Appearance rows, and swatches follow the arrow keys', async () => {
    const { page, problems } = await openPreview(chrome, {
      // Known brands keep the start-up brand pass from saving these services itself.
      services: [service('a', 'Alpha', 'custom', { brand: null }), service('b', 'Beta', 'custom', { darkPages: true, brand: null })],
      settings: { accent: '#7c5cff', systemAccent: false, theme: 'light' },
    });
    await openSettings(page, 'appearance');
    const violet = page.getByRole('radio', { name: 'Violet' });
    await violet.focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await focusedLabel(page), 'Blue');
    assert.deepEqual(
      [(await lastSettings(page)).accent, (await lastSettings(page)).systemAccent],
      ['#3b82f6', false],
    );
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focusedLabel(page), 'Slate');
    assert.equal((await lastSettings(page)).accent, '#64748b');
    await page.getByRole('radio', { name: 'Dark' }).click();
    assert.equal((await lastSettings(page)).theme, 'dark');
    // The system swatch names this desktop, not Windows.
    assert.equal(await page.getByRole('radio', { name: 'Use the system accent colour' }).count(), 1);

    await page.getByRole('button', { name: 'Turn on for all' }).click();
    await until(page, () => window.__ombrixMock.state.services.every((s) => s.darkPages));
    await until(page, () => !document.querySelector('[data-setting="dark-pages"] button[disabled]'));
    const darkSaves = (await calls(page, 'update_service')).map((a) => [a.service.id, a.service.darkPages]);
    assert.deepEqual(darkSaves, [['a', true]]);
    assert.equal(await page.getByRole('switch', { name: 'Alpha dark pages' }).getAttribute('aria-checked'), 'true');

    await openSettings(page, 'general');
    await page.getByRole('switch', { name: 'Start minimized' }).click();
    assert.equal((await lastSettings(page)).startMinimized, true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('says "Couldn’t save settings" for a refused save and shows the stored value again', async () => {
    const { page } = await openPreview(chrome, {
      services: [],
      settings: { launchAtLogin: false },
      failures: { update_settings: 'the settings file is read-only' },
    });
    await openSettings(page);
    const launch = page.getByRole('switch', { name: 'Launch at login' });
    await launch.click();
    await until(page, () => window.__toasts.length > 0);
    assert.deepEqual(await toasts(page), ['Couldn’t save settings: the settings file is read-only']);
    assert.equal(await launch.getAttribute('aria-checked'), 'false');
    await page.close();
  });

  it('turns the tray text on focus when the desktop has no tray', async () => {
    const { page, problems } = await openPreview(chrome, { services: [], settings: { closeToTray: true } });
    await page.evaluate(() => window.__ombrixMock.override('tray_missing', () => true));
    await openSettings(page);
    await page.getByText('No tray on this desktop, so closing minimizes the window instead.').waitFor();
    assert.equal(await calls(page, 'tray_missing').then((c) => c.length > 0), true);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the Notifications section (preview)', () => {
  const chrome = serveBuiltChrome();

  it('keeps 22:00 to 08:00 the first time and the earlier hours after off', async () => {
    const { page, problems } = await openPreview(chrome, { services: [], settings: { dnd: false, quietHours: null } });
    await openSettings(page, 'notifications');
    const schedule = page.getByRole('radio', { name: 'On a schedule' });
    await schedule.click();
    assert.deepEqual((await lastSettings(page)).quietHours, { from: 1320, to: 480 });
    const from = page.getByRole('textbox', { name: 'Quiet from' });
    await from.fill('23:30');
    await from.press('Enter');
    await until(page, () => window.__ombrixMock.state.settings.quietHours?.from === 1410);
    await page.getByRole('radio', { name: 'Off' }).click();
    assert.equal((await lastSettings(page)).quietHours, null);
    await schedule.click();
    assert.deepEqual((await lastSettings(page)).quietHours, { from: 1410, to: 480 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows past-midnight texts, keeps the last day and puts back an incomplete time', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [],
      settings: { dnd: false, quietHours: { from: 1320, to: 420, days: 64 } },
    });
    await openSettings(page, 'notifications');
    await page.getByText('Runs past midnight.').waitFor();
    await page.getByText('A night belongs to the day it starts on. At least one day.').waitFor();
    const sunday = page.getByRole('button', { name: 'Sunday' });
    assert.equal(await sunday.getAttribute('aria-pressed'), 'true');
    assert.equal(await sunday.getAttribute('aria-disabled'), 'true');
    // Marked disabled but still announced as a toggle: a press reaches it and changes nothing.
    await sunday.dispatchEvent('click');
    assert.equal(await sunday.getAttribute('aria-pressed'), 'true');
    assert.deepEqual(await calls(page, 'update_settings'), []);
    await page.getByRole('button', { name: 'Monday' }).click();
    assert.equal((await lastSettings(page)).quietHours.days, 65);
    const until_ = page.getByRole('textbox', { name: 'Quiet until' });
    await until_.fill('7:');
    await until_.press('Enter');
    assert.equal(await until_.inputValue(), '07:00');
    assert.equal((await lastSettings(page)).quietHours.to, 420);
    await shot(page, 'settings-quiet-hours.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const [choice, expected] of [
    ['pause', { pause: ['hours3'], dnd: false }],
    ['Off', { pause: [null], dnd: false }],
    ['On', { pause: [], dnd: true }],
  ]) {
    it(`during a pause: ${choice}`, async () => {
      const now = Date.now();
      const { page, problems } = await openPreview(chrome, {
        services: [],
        settings: { dnd: false, dndUntil: now + 3_600_000, quietHours: null },
      });
      await page.evaluate(() => {
        const mock = window.__ombrixMock;
        mock.override('menu|popup', () => 'hours3');
        mock.override('pause_notifications', (args) => {
          mock.state.settings.dndUntil = args?.kind ? Date.now() + 3 * 3_600_000 : null;
          return structuredClone(mock.state.settings);
        });
      });
      await openSettings(page, 'notifications');
      const untilOption = page.getByRole('radio', { name: /^Until / });
      assert.equal(await untilOption.getAttribute('aria-checked'), 'true');
      await untilOption.click();
      assert.deepEqual(await calls(page, 'update_settings'), []);
      if (choice === 'pause') await page.getByRole('button', { name: 'Pause notifications for a while' }).click();
      else await page.getByRole('radio', { name: choice, exact: true }).click();
      await until(page, (dnd) => window.__ombrixChrome.app.s.settings.dnd === dnd, expected.dnd);
      if (expected.pause.length) await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'pause_notifications'));
      const pauses = (await calls(page, 'pause_notifications')).map((a) => a.kind ?? null);
      assert.deepEqual(pauses, expected.pause);
      const sent = await lastSettings(page);
      assert.equal(sent.dnd, expected.dnd);
      if (choice === 'On') {
        assert.equal(sent.dndUntil, null);
        await page.getByText('On until you turn it off. Unread counts keep updating.').waitFor();
      }
      if (choice === 'Off') await page.getByText('Silence notifications. Unread counts keep updating.').waitFor();
      if (choice === 'pause') await page.locator('.settings').getByText(/^Paused until .*, then notifications come back/).waitFor();
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('shows the end of a pause without a reload', async () => {
    const { page, problems } = await openPreview(
      chrome,
      { services: [], settings: { dnd: false, dndUntil: new Date('2026-06-20T10:30:00').getTime() } },
      { prepare: (p) => p.clock.install({ time: new Date('2026-06-20T10:00:00') }) },
    );
    await openSettings(page, 'notifications');
    await page.locator('.settings').getByText(/^Paused until/).waitFor();
    await page.clock.runFor(30 * 60_000 + 100);
    await page.getByText('Silence notifications. Unread counts keep updating.').waitFor();
    assert.equal(await page.getByRole('radio', { name: /^Until / }).count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const [minutes, footer] of [
    [0, 'A service that sleeps doesn’t notify until you open it. Awake keeps one running.'],
    [60, 'A service that sleeps only notifies when Ombrix checks it (every 1 h). Awake keeps one running.'],
  ]) {
    it(`footer with checks every ${minutes} min`, async () => {
      const { page } = await openPreview(chrome, {
        services: [service('a', 'Alpha')],
        settings: { checkAsleepMinutes: minutes },
      });
      await openSettings(page, 'notifications');
      await page.getByText(footer).waitFor();
      await page.close();
    });
  }

  it('marks a chat service without keep-awake as unusual with one change, and saves its switches', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [
        service('s', 'Slack', 'slack'),
        service('n', 'Notes', 'custom', { brand: null }),
        service('off', 'Gone', 'custom', { enabled: false, brand: null }),
      ],
      extra: { platform: 'windows' },
    });
    await openSettings(page, 'notifications');
    const table = page.getByRole('table', { name: 'Notifications per service' });
    assert.deepEqual(await table.locator('tbody th .name').allTextContents(), ['Slack', 'Notes']);
    assert.deepEqual(await table.locator('tbody th .changes').allTextContents(), ['1 change from default']);
    const awake = page.getByRole('switch', { name: 'Slack: keep awake' });
    assert.match((await awake.getAttribute('class')) ?? '', /\bodd\b/);
    assert.doesNotMatch((await page.getByRole('switch', { name: 'Notes: keep awake' }).getAttribute('class')) ?? '', /\bodd\b/);
    await page.getByRole('switch', { name: 'Notes page sound' }).click();
    await page.getByRole('switch', { name: 'Notes hide message text' }).click();
    await until(page, () => window.__ombrixMock.state.services.find((s) => s.id === 'n')?.hideText === true);
    const saved = (await calls(page, 'update_service')).map((a) => [a.service.id, a.service.muted, a.service.hideText ?? false]);
    assert.deepEqual(saved, [
      ['n', true, false],
      ['n', true, true],
    ]);
    // The Windows wording of this state's platform.
    assert.equal(await page.getByRole('switch', { name: 'Show unread count on the taskbar icon' }).count(), 1);
    assert.equal(await page.getByRole('switch', { name: 'Flash the taskbar' }).count(), 1);
    await shot(page, 'settings-notifications-windows.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('has no Per service group without an enabled service, and Linux wording on Linux', async () => {
    const { page } = await openPreview(chrome, { services: [service('off', 'Gone', 'custom', { enabled: false })] });
    await openSettings(page, 'notifications');
    await page.getByRole('switch', { name: 'Show unread count on the tray icon' }).waitFor();
    assert.equal(await page.getByRole('table').count(), 0);
    assert.equal(await page.getByRole('heading', { name: 'Per service' }).count(), 0);
    await page.close();
  });
});

describe('the Memory, Workspaces and About sections (preview)', () => {
  const chrome = serveBuiltChrome();

  it('offers "Set to 3" on a 4 GiB computer with no limit, then drops the hint', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('a', 'Alpha')], settings: { maxBackground: 0 } });
    await page.evaluate((ram) => window.__ombrixMock.override('get_memory', () => ({ savingPower: true, ram })), 4 * GIB);
    await openSettings(page, 'memory');
    await page.getByText('This computer has 4 GB of memory. Keeping 3 loaded saves memory.').waitFor();
    await page.getByText('On battery: saving power').waitFor();
    await page.getByRole('button', { name: 'Set to 3' }).click();
    await until(page, () => !document.body.textContent.includes('Keeping 3 loaded'));
    assert.equal((await lastSettings(page)).maxBackground, 3);
    assert.equal(await focusedLabel(page), '3');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('reads the memory again every 5 s while Memory is shown', async () => {
    const start = new Date('2026-06-20T10:00:00').getTime();
    const { page, problems } = await openPreview(
      chrome,
      { services: [service('a', 'Alpha')], settings: { maxBackground: 0 } },
      { prepare: (p) => p.clock.install({ time: start }) },
    );
    await openSettings(page, 'memory');
    await page.clock.pauseAt(start + 60_000);
    // The first answer: plenty of memory, so no hint.
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'get_memory'));
    await page.evaluate((ram) => window.__ombrixMock.override('get_memory', () => ({ savingPower: false, ram })), 4 * GIB);
    await page.clock.runFor(4000);
    assert.equal(await page.getByText('Keeping 3 loaded saves memory.', { exact: false }).count(), 0);
    await page.clock.runFor(1100);
    await page.getByText('This computer has 4 GB of memory. Keeping 3 loaded saves memory.').waitFor();
    // Another section stops the reads: a smaller computer is no longer asked about.
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'About' }).click();
    await page.locator('.settings h2', { hasText: 'About' }).waitFor();
    const asked = await page.evaluate(() => window.__ombrixMock.calls.filter((c) => c.name === 'get_memory').length);
    await page.clock.runFor(15_000);
    assert.equal(await page.evaluate(() => window.__ombrixMock.calls.filter((c) => c.name === 'get_memory').length), asked);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('collapses six services behind the loaded count', async () => {
    const ids = ['a', 'b', 'c', 'd', 'e', 'f'];
    const { page, problems } = await openPreview(chrome, {
      services: ids.map((id) => service(id, `Service ${id}`)),
      runtime: [
        { id: 'a', status: 'ready' },
        { id: 'b', status: 'ready' },
      ],
    });
    await openSettings(page, 'memory');
    await page.getByText('2 of 6 services loaded').waitFor();
    assert.equal(await page.getByRole('button', { name: /^(Wake|Sleep) / }).count(), 0);
    await page.getByRole('button', { name: 'Show services' }).click();
    await page.getByRole('button', { name: 'Sleep Service a' }).waitFor();
    await page.getByRole('button', { name: 'Wake Service c' }).waitFor();
    await page.getByRole('switch', { name: 'Keep Service c awake' }).click();
    await until(page, () => window.__ombrixMock.state.services.find((s) => s.id === 'c').keepAwake === true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('refuses a workspace named only with spaces', async () => {
    const { page, problems } = await openPreview(chrome, { services: [], workspaces: [] });
    await openSettings(page, 'workspaces');
    await page.getByRole('textbox', { name: 'New workspace' }).fill('   ');
    await page.getByRole('button', { name: 'Add workspace' }).click();
    await page.getByRole('alert').filter({ hasText: 'Enter a name for the workspace.' }).waitFor();
    assert.equal(await focusedLabel(page), 'INPUT');
    assert.deepEqual(await calls(page, 'add_workspace'), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const [count, colour] of [
    [2, '#2fb27a'],
    [6, '#4f8cff'],
  ]) {
    it(`with ${count} workspaces the next one is ${colour}`, async () => {
      const workspaces = Array.from({ length: count }, (_, i) => ({ id: `w${i}`, name: `Space ${i}`, color: '#8b8b96' }));
      const { page, problems } = await openPreview(chrome, { services: [], workspaces });
      await page.evaluate(() =>
        window.__ombrixMock.override('add_workspace', (args) => {
          const ws = { id: `new${window.__ombrixMock.state.workspaces.length}`, name: args.name, color: args.color };
          window.__ombrixMock.state.workspaces.push(ws);
          return structuredClone(ws);
        }),
      );
      await openSettings(page, 'workspaces');
      await page.getByRole('textbox', { name: 'New workspace' }).fill('Clients');
      await page.keyboard.press('Enter');
      await page.getByRole('textbox', { name: 'Clients workspace name' }).waitFor();
      assert.deepEqual(await calls(page, 'add_workspace'), [{ name: 'Clients', color: colour }]);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('stores two icon letters, restores an emptied name and moves a card keeping the focus', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [],
      workspaces: [
        { id: 'w1', name: 'Work', color: '#4f8cff' },
        { id: 'w2', name: 'Home', color: '#e0884a' },
      ],
    });
    await page.evaluate(() => {
      const mock = window.__ombrixMock;
      mock.override('update_workspace', (args) => {
        const at = mock.state.workspaces.findIndex((w) => w.id === args.workspace.id);
        mock.state.workspaces[at] = structuredClone(args.workspace);
        return structuredClone(args.workspace);
      });
      mock.override('reorder_workspaces', (args) => {
        mock.state.workspaces.sort((a, b) => args.ids.indexOf(a.id) - args.ids.indexOf(b.id));
        return null;
      });
    });
    await openSettings(page, 'workspaces');
    const icon = page.getByRole('textbox', { name: 'Work icon letter' });
    await icon.fill('ABC');
    await icon.press('Enter');
    await until(page, () => window.__ombrixMock.state.workspaces[0].label === 'AB');
    const name = page.getByRole('textbox', { name: 'Home workspace name' });
    await name.fill('');
    await name.press('Tab');
    assert.equal(await name.inputValue(), 'Home');
    await page.getByRole('button', { name: 'Move Work down' }).click();
    await until(page, () => window.__ombrixMock.state.workspaces[0].id === 'w2');
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Move Work up');
    assert.deepEqual((await calls(page, 'reorder_workspaces')).map((a) => a.ids), [['w2', 'w1']]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('reorders by dragging a card and deletes one after its confirmation', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [],
      workspaces: [
        { id: 'w1', name: 'Work', color: '#4f8cff' },
        { id: 'w2', name: 'Home', color: '#e0884a' },
        { id: 'w3', name: 'Side', color: '#2fb27a' },
      ],
    });
    await page.evaluate(() => {
      const mock = window.__ombrixMock;
      mock.override('reorder_workspaces', (args) => {
        mock.state.workspaces.sort((a, b) => args.ids.indexOf(a.id) - args.ids.indexOf(b.id));
        return null;
      });
      mock.override('remove_workspace', (args) => {
        mock.state.workspaces = mock.state.workspaces.filter((w) => w.id !== args.id);
        return null;
      });
    });
    await openSettings(page, 'workspaces');
    const card = (id) => page.locator(`[data-ws="${id}"]`);
    // Side's handle onto the upper half of Work: Side goes first.
    await card('w3').locator('.handle').dragTo(card('w1'), { targetPosition: { x: 40, y: 8 } });
    await until(page, () => window.__ombrixMock.state.workspaces[0].id === 'w3');
    assert.deepEqual((await calls(page, 'reorder_workspaces')).map((a) => a.ids), [['w3', 'w1', 'w2']]);

    await page.getByRole('button', { name: 'Delete Work' }).click();
    assert.equal(await card('w1').getByRole('button', { name: 'Move Work up' }).count(), 0);
    await page.getByRole('button', { name: 'Delete workspace', exact: true }).click();
    await until(page, () => !document.querySelector('[data-ws="w1"]'));
    assert.deepEqual(await calls(page, 'remove_workspace'), [{ id: 'w1' }]);
    // The focus goes on to the next card's name.
    assert.equal(await focusedLabel(page), 'Home workspace name');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows the version and update state and opens the three links', async () => {
    const { page, problems } = await openPreview(chrome, { services: [] });
    await page.evaluate(() => {
      const mock = window.__ombrixMock;
      mock.override('app|version', () => '0.1.0');
      mock.override('update_status', () => ({ ok: null, failed: null, reason: null, held: null }));
      mock.override('check_for_updates', () => 'current');
    });
    await openSettings(page, 'about');
    await page.getByText('Version 0.1.0').waitFor();
    await page.getByText('Not checked yet · Updates from updates.ombrix.app').waitFor();
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await page.getByText('Ombrix is up to date').waitFor();
    for (const link of ['Website', 'Release notes', 'Report a problem']) await page.getByRole('button', { name: link, exact: true }).click();
    await until(page, () => window.__ombrixMock.calls.filter((c) => c.name === 'open_link').length === 3);
    assert.deepEqual((await calls(page, 'open_link')).map((a) => a.url), [
      'https://ombrix.app',
      'https://ombrix.app/changelog',
      'mailto:hello@ombrix.app',
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
