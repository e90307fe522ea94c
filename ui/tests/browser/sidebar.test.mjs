import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, focusedLabel, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const sidebar = (page) => page.getByRole('complementary', { name: 'Services' });
const item = (page, id) => page.locator(`.sidebar [data-service="${id}"]`);
const names = (page) => page.locator('.sidebar .service .name').allTextContents();
const runtime = (id, status, extra = {}) => ({ id, status, unread: 0, attention: false, url: `https://${id}.example.com/`, ...extra });

// Picks in the native menu the chrome asks for: the mock answers `menu|popup` with the item whose text is given.
async function answerMenu(page, text) {
  await page.evaluate((text) => {
    window.__menus = [];
    window.__ombrixMock.override('menu|popup', (args) => {
      window.__menus.push(args);
      const find = (items) => {
        for (const entry of items) {
          if (entry === '-') continue;
          if (entry.items) {
            const found = find(entry.items);
            if (found) return found;
          } else if (entry.text === text && entry.enabled !== false) return entry.id;
        }
        return null;
      };
      return find(args.items);
    });
  }, text);
}

// The texts of a menu as sent, submenus inline, separators as "-".
const menuTexts = (items) => items.flatMap((e) => (e === '-' ? ['-'] : e.items ? [`${e.text} ▸`, ...menuTexts(e.items).map((t) => `  ${t}`)] : [e.text]));

describe('the sidebar (preview)', () => {
  const chrome = serveBuiltChrome();

  it('marks each item as the cases say', async (t) => {
    const cases = [
      {
        case: 'added this session, never woke',
        seed: { services: [service('a', 'Notes')], runtime: [runtime('a', 'hibernated')] },
        before: (page) => page.evaluate(() => (window.__ombrixChrome.sessionState.added.a = true)),
        expect: { label: 'N Notes · sign in · Ctrl+1', chip: 1, asleep: 0 },
      },
      {
        case: 'asleep',
        seed: { services: [service('a', 'Notes')], runtime: [runtime('a', 'hibernated', { unread: 120 })] },
        expect: { label: 'N Notes · asleep · 120 unread when it went to sleep · Ctrl+1', chip: 0, asleep: 1, pill: '99+' },
      },
      {
        case: 'showing another host, not secure, muted',
        seed: {
          services: [service('a', 'Notes', 'custom', { muted: true })],
          runtime: [runtime('a', 'ready', { away: { host: 'sso.example.net', http: true } })],
        },
        expect: { label: 'N Notes is showing sso.example.net · not secure · sound muted · Ctrl+1', chip: 0, asleep: 0, sound: 'Unmute sound' },
      },
    ];
    for (const c of cases) {
      await t.test(c.case, async () => {
        const { page, problems } = await openPreview(chrome, c.seed);
        await item(page, 'a').waitFor();
        await c.before?.(page);
        await until(page, (want) => document.querySelector('[data-service="a"]')?.getAttribute('aria-label') === want, c.expect.label)
          .catch(async () => assert.fail(`label: ${await item(page, 'a').getAttribute('aria-label')}`));
        assert.equal(await item(page, 'a').locator('.chip').count(), c.expect.chip);
        assert.equal(await item(page, 'a').locator('.mark-asleep').count(), c.expect.asleep);
        if (c.expect.pill) assert.equal(await item(page, 'a').locator('.unread').textContent(), c.expect.pill);
        if (c.expect.sound) {
          await item(page, 'a').getByRole('button', { name: c.expect.sound }).click();
          await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_service' && c.args.service.muted === false));
          // The sound button does not select the item.
          assert.deepEqual(await calls(page, 'activate_service'), (await calls(page, 'activate_service')).slice(0, 1));
        }
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('shows the spinner on the shown service only after 600 ms of loading', async () => {
    const services = [service('a', 'Notes'), service('b', 'Chat')];
    const { page, problems } = await openPreview(
      chrome,
      { services, runtime: [runtime('a', 'ready'), runtime('b', 'ready')], extra: { activeService: 'a' } },
      { prepare: (p) => p.clock.install() },
    );
    await item(page, 'a').waitFor();
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => {
      window.__ombrixMock.emit('runtime', { id: 'a', status: 'loading' });
      window.__ombrixMock.emit('runtime', { id: 'b', status: 'loading' });
    });
    await page.clock.runFor(500);
    assert.equal(await page.locator('.sidebar .mark-loading').count(), 0, 'a spinner at 500 ms');
    await page.clock.runFor(200);
    await until(page, () => document.querySelectorAll('.sidebar .mark-loading').length === 1);
    assert.equal(await item(page, 'a').locator('.mark-loading').count(), 1);
    assert.equal(await item(page, 'b').locator('.mark-loading').count(), 0, 'a spinner on the one not shown');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('counts two unread services cut off below a short list', async () => {
    const services = Array.from({ length: 12 }, (_, i) => service(`s${i}`, `Service ${i + 1}`));
    const rt = services.map((s, i) => runtime(s.id, 'ready', { unread: i === 9 || i === 11 ? 4 : 0 }));
    const { page, problems } = await openPreview(chrome, { services, runtime: rt, extra: { activeService: 's0' } }, { height: 480 });
    const chip = sidebar(page).getByRole('button', { name: 'Scroll to 2 unread services below' });
    await chip.waitFor();
    assert.equal(await chip.textContent(), '2 unread');
    assert.equal(await chip.getAttribute('title'), '2 unread below');
    assert.equal(await sidebar(page).locator('.edge-chip.top').count(), 0);
    await shot(page, 'sidebar-chips.png');
    await chip.focus();
    await chip.press('Enter');
    await until(page, () => document.activeElement?.getAttribute('data-service') === 's9');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('says quiet hours are in force at 06:30 on a Saturday, not at 23:00', async (t) => {
    const quietHours = { from: 22 * 60, to: 7 * 60, days: 0b0011111 };
    for (const [when, at, text] of [
      ['Saturday 06:30', '2026-12-19T06:30:00', 'Quiet hours until'],
      ['Saturday 23:00', '2026-12-19T23:00:00', null],
    ]) {
      await t.test(when, async () => {
        const { page, problems } = await openPreview(
          chrome,
          { services: [service('a', 'Notes')], settings: { quietHours } },
          { prepare: (p) => p.clock.setFixedTime(new Date(at)) },
        );
        await item(page, 'a').waitFor();
        const note = page.locator('.sidebar [data-note="silence"]');
        if (text) {
          await note.waitFor();
          assert.match(await note.textContent(), /^Quiet hours until 7:00/);
          assert.match(await note.getAttribute('title'), /: it ends at the set time; open Settings to change it$/);
        } else assert.equal(await note.count(), 0);
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('turns do not disturb off from its note and gives the focus to Search', async () => {
    const { page, problems } = await openPreview(chrome, { services: [service('a', 'Notes')], settings: { dnd: true, dndUntil: 5 } });
    const note = page.locator('.sidebar [data-note="silence"]');
    await note.waitFor();
    assert.equal(await note.textContent(), 'Do not disturb is on');
    await note.click();
    await until(page, () => document.activeElement?.getAttribute('aria-label') === 'Search');
    const saved = (await calls(page, 'update_settings')).at(-1).settings;
    assert.deepEqual([saved.dnd, saved.dndUntil], [false, null]);
    await note.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('undoes a removal within 10 s, and a second removal commits the first', async () => {
    const services = [service('a', 'Notes'), service('b', 'Chat'), service('c', 'Mail')];
    const { page, problems } = await openPreview(chrome, { services, extra: { activeService: 'a' } }, { prepare: (p) => p.clock.install() });
    await item(page, 'c').waitFor();
    // Stopped, so that the toast's ten seconds pass only by the test's steps, however slow the machine.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => window.__ombrixChrome.actions.removeWithUndo('a'));
    await item(page, 'a').waitFor({ state: 'detached' });
    await page.clock.runFor(9_000);
    await page.locator('.toast').getByRole('button', { name: 'Undo' }).click();
    await item(page, 'a').waitFor();
    await page.clock.runFor(15_000);
    assert.deepEqual(await calls(page, 'hold_removal'), [{ id: 'a', on: true }, { id: 'a', on: false }]);
    assert.deepEqual(await calls(page, 'remove_service'), []);

    await page.evaluate(() => window.__ombrixChrome.actions.removeWithUndo('b'));
    await page.evaluate(() => window.__ombrixChrome.actions.removeWithUndo('c'));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'remove_service'));
    assert.deepEqual(await calls(page, 'remove_service'), [{ id: 'b' }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('duplicates Mail beside Mail 2 as Mail 3, right after Mail, from the service menu', async () => {
    const services = [service('m', 'Mail'), service('m2', 'Mail 2'), service('n', 'Notes')];
    const { page, problems } = await openPreview(chrome, { services, extra: { activeService: 'n' } });
    await item(page, 'm').waitFor();
    await answerMenu(page, 'Duplicate (another account)');
    await item(page, 'm').click({ button: 'right' });
    await until(page, () => document.querySelectorAll('.sidebar .service').length === 4);
    assert.deepEqual(await names(page), ['Mail', 'Mail 3', 'Mail 2', 'Notes']);
    const sent = await page.evaluate(() => window.__menus[0]);
    assert.deepEqual(menuTexts(sent.items), [
      'Reload', 'Wake', 'Keep awake', '-', 'Turn off notifications', 'Mute sound', '-', 'Workspaces ▸',
      '  New workspace…', '-', 'Service details…', 'Set key…', 'Rename…', 'Duplicate (another account)', '-',
      'Open in browser', 'Copy URL', '-', 'Disable service', 'Remove service…',
    ]);
    // Reload is greyed for a service that sleeps.
    assert.equal(sent.items[0].enabled, false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('nudges a custom service without a count once, after two minutes on screen', async () => {
    const { page, problems } = await openPreview(
      chrome,
      { services: [service('a', 'Intranet')], runtime: [runtime('a', 'ready')], extra: { activeService: 'a' } },
      { prepare: (p) => p.clock.install() },
    );
    await item(page, 'a').waitFor();
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.clock.runFor(114_000);
    assert.equal(await page.locator('.toast').count(), 0, 'nudged before two minutes');
    await page.clock.runFor(10_000);
    await until(page, () => document.querySelector('.toast')?.textContent?.includes('No unread count from Intranet yet'));
    await page.locator('.toast').getByRole('button', { name: 'Pick the badge' }).waitFor();
    await page.evaluate(() => window.__ombrixChrome.ui.toast = '');
    await page.clock.runFor(300_000);
    assert.equal(await page.evaluate(() => window.__toasts.filter((t) => t.includes('No unread count')).length), 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('moves focus with the arrows and a service with Alt+Arrow, keyboard alone', async () => {
    const services = [service('a', 'Notes'), service('b', 'Chat'), service('c', 'Mail')];
    const { page, problems } = await openPreview(chrome, { services, extra: { activeService: 'b' } });
    await item(page, 'c').waitFor();
    // One stop for the list: the shown service.
    assert.deepEqual(await page.locator('.sidebar .service[tabindex="0"]').evaluateAll((l) => l.map((e) => e.dataset.service)), ['b']);
    await item(page, 'b').focus();
    await page.keyboard.press('End');
    assert.match(await focusedLabel(page), /^M Mail/);
    await page.keyboard.press('Home');
    assert.match(await focusedLabel(page), /^N Notes/);
    await page.keyboard.press('ArrowUp');
    assert.match(await focusedLabel(page), /^N Notes/, 'the focus moved past the top');
    await page.keyboard.press('Alt+ArrowDown');
    await until(page, () => [...document.querySelectorAll('.sidebar .service .name')].map((e) => e.textContent).join() === 'Chat,Notes,Mail');
    assert.match(await focusedLabel(page), /^N Notes/);
    assert.deepEqual(await calls(page, 'reorder_services'), [{ ids: ['b', 'a', 'c'] }]);
    await until(page, () => window.__said.includes('Moved Notes below Chat'));
    await page.keyboard.press('Alt+ArrowUp');
    await until(page, () => window.__said.includes('Moved Notes to the top'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  // A press, a move and a release with no pause between them, as a quick hand gives it.
  async function quickDrag(page, fromId, toBox) {
    const from = await item(page, fromId).boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(toBox.x, toBox.y);
    await page.mouse.up();
  }

  async function half(page, id, which) {
    const box = await item(page, id).boundingBox();
    return { x: box.x + 40, y: which === 'lower' ? box.y + box.height - 4 : box.y + 4 };
  }

  it('reorders with a quick drag, before or after an item by its half, without a click on release', async (t) => {
    const cases = [
      { case: 'the shown one onto the lower half of the last', from: 'a', to: 'c', half: 'lower', order: ['b', 'c', 'a'] },
      { case: 'an asleep one onto the upper half of the first', from: 'c', to: 'a', half: 'upper', order: ['c', 'a', 'b'] },
      { case: 'dropped where it already is', from: 'b', to: 'c', half: 'upper', order: null },
      { case: 'dropped on itself', from: 'b', to: 'b', half: 'lower', order: null },
    ];
    for (const c of cases) {
      await t.test(c.case, async () => {
        const services = [service('a', 'Notes'), service('b', 'Chat'), service('c', 'Mail')];
        const { page, problems } = await openPreview(chrome, {
          services,
          runtime: [runtime('a', 'ready'), runtime('b', 'hibernated'), runtime('c', 'hibernated')],
          extra: { activeService: 'a' },
        });
        await item(page, 'c').waitFor();
        await until(page, () => document.querySelector('.sidebar [aria-current="page"]')?.dataset.service === 'a');
        await quickDrag(page, c.from, await half(page, c.to, c.half));
        if (c.order) {
          await until(page, () => window.__ombrixMock.calls.some((call) => call.name === 'reorder_services'));
          assert.deepEqual(await calls(page, 'reorder_services'), [{ ids: c.order }]);
          const byName = { a: 'Notes', b: 'Chat', c: 'Mail' };
          await until(page, (want) => [...document.querySelectorAll('.sidebar .service .name')].map((e) => e.textContent).join() === want,
            c.order.map((id) => byName[id]).join());
        } else {
          // The release is the last event: a reorder would have been asked for by the time it was handled.
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
          assert.deepEqual(await calls(page, 'reorder_services'), []);
        }
        // No marks left behind, the shown service shown again, and the release opened no details.
        assert.equal(await page.locator('.sidebar .drop-before, .sidebar .drop-after, .sidebar .dragging').count(), 0);
        await until(page, () => document.querySelector('.sidebar [aria-current="page"]')?.dataset.service === 'a');
        assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'service');
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('scrolls a cut list while a drag is held at its edge, and drops beyond what first showed', async () => {
    const services = Array.from({ length: 12 }, (_, i) => service(`s${i}`, `Service ${i + 1}`));
    const { page, problems } = await openPreview(chrome, { services, extra: { activeService: 's0' } }, { height: 480 });
    await item(page, 's11').waitFor({ state: 'attached' });
    const list = page.locator('.sidebar ul.services');
    const box = await list.boundingBox();
    assert.ok(await list.evaluate((l) => l.scrollHeight > l.clientHeight + 100), 'the list is not cut');
    const from = await item(page, 's0').boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, box.y + box.height - 3, { steps: 6 });
    // Held still there, the list scrolls by itself to its end.
    await until(page, () => {
      const l = document.querySelector('.sidebar ul.services');
      return l.scrollTop > 0 && l.scrollTop >= l.scrollHeight - l.clientHeight - 1;
    });
    const last = await half(page, 's11', 'lower');
    await page.mouse.move(last.x, last.y, { steps: 2 });
    await page.mouse.up();
    await until(page, () => window.__ombrixMock.calls.some((call) => call.name === 'reorder_services'));
    assert.deepEqual(await calls(page, 'reorder_services'), [{ ids: [...services.slice(1).map((s) => s.id), 's0'] }]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('marks where a drag will drop while it is under way', async () => {
    const services = [service('a', 'Notes'), service('b', 'Chat'), service('c', 'Mail')];
    const { page, problems } = await openPreview(chrome, { services, runtime: [runtime('a', 'ready')], extra: { activeService: 'a' } });
    await item(page, 'c').waitFor();
    const from = await item(page, 'a').boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    const lower = await half(page, 'b', 'lower');
    await page.mouse.move(lower.x, lower.y, { steps: 4 });
    assert.equal(await page.locator('.sidebar li.drop-after [data-service="b"]').count(), 1);
    assert.equal(await item(page, 'a').evaluate((e) => e.classList.contains('dragging')), true);
    const upper = await half(page, 'c', 'upper');
    await page.mouse.move(upper.x, upper.y, { steps: 4 });
    assert.equal(await page.locator('.sidebar li.drop-before [data-service="c"]').count(), 1);
    assert.equal(await page.locator('.sidebar li.drop-after').count(), 0);
    // Off the list: a release there drops nothing.
    await page.mouse.move(700, 400, { steps: 4 });
    assert.equal(await page.locator('.sidebar .drop-before, .sidebar .drop-after').count(), 0);
    await page.mouse.up();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    assert.deepEqual(await calls(page, 'reorder_services'), []);
    assert.equal(await page.locator('.sidebar .dragging').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('adds a dragged service to a workspace through the switcher held under it, once', async (t) => {
    for (const c of [
      { case: 'not a member yet', member: false },
      { case: 'a member already', member: true },
    ]) {
      await t.test(c.case, async () => {
        const services = [service('a', 'Notes', 'custom', { workspaceIds: c.member ? ['w'] : [] }), service('b', 'Chat')];
        const workspaces = [{ id: 'w', name: 'Work', color: '#7c5cff' }];
        const { page, problems } = await openPreview(chrome, { services, workspaces, extra: { activeService: 'b' } });
        await item(page, 'a').waitFor();
        // The preview saves each service once as it starts; only the saves after it count.
        await until(page, () => window.__ombrixMock.calls.filter((call) => call.name === 'update_service').length >= 2);
        const saved = (await calls(page, 'update_service')).length;
        const from = await item(page, 'a').boundingBox();
        await page.mouse.move(from.x + 40, from.y + from.height / 2);
        await page.mouse.down();
        const button = await sidebar(page).getByRole('button', { name: /^Workspace: / }).boundingBox();
        await page.mouse.move(button.x + 40, button.y + button.height / 2, { steps: 4 });
        // Held there, the menu opens by itself.
        const row = page.locator('.ws-menu [role="menuitemradio"]', { hasText: 'Work' });
        await row.waitFor();
        const box = await row.boundingBox();
        await page.mouse.move(box.x + 20, box.y + box.height / 2, { steps: 4 });
        await page.mouse.up();
        if (c.member) {
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
          assert.deepEqual((await calls(page, 'update_service')).slice(saved), []);
        } else {
          await until(page, () => window.__toasts.includes('Notes added to Work.'));
          assert.deepEqual((await calls(page, 'update_service')).slice(saved).map((a) => [a.service.id, a.service.workspaceIds]), [['a', ['w']]]);
        }
        await until(page, () => !document.querySelector('.ws-menu'));
        assert.deepEqual(await calls(page, 'reorder_services'), []);
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('opens the workspace menu from the keyboard and switches with it', async () => {
    const services = [service('a', 'Notes', 'custom', { workspaceIds: ['w'] }), service('b', 'Chat')];
    const workspaces = [{ id: 'w', name: 'Work', color: '#7c5cff' }];
    const { page, problems } = await openPreview(chrome, { services, workspaces, extra: { activeService: 'b' } });
    const button = sidebar(page).getByRole('button', { name: /^Workspace: All services/ });
    // The tooltip names the keys that step through the workspaces.
    assert.equal(await button.getAttribute('title'), 'All services · Ctrl+Alt+PgDn or Ctrl+Alt+PgUp to step');
    await button.focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedLabel(page), 'All services');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedLabel(page), 'New workspace…');
    await page.keyboard.press('Escape');
    assert.match(await focusedLabel(page), /^Workspace: All services/);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'set_active_workspace'));
    assert.deepEqual(await calls(page, 'set_active_workspace'), [{ id: 'w' }]);
    await until(page, () => [...document.querySelectorAll('.sidebar .service .name')].map((e) => e.textContent).join() === 'Notes');
    await shot(page, 'sidebar-workspace.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('leaves the stepping keys out of the switcher’s tooltip once they are switched off', async () => {
    const { page, problems } = await openPreview(chrome, {
      services: [service('a', 'Notes')],
      workspaces: [{ id: 'w', name: 'Work', color: '#7c5cff' }],
      settings: { disabledKeys: ['workspace-step'] },
    });
    const button = sidebar(page).getByRole('button', { name: /^Workspace: All services/ });
    await button.waitFor();
    assert.equal(await button.getAttribute('title'), 'All services');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('keeps Downloads among the tools in a tall window and behind More in a short one', async (t) => {
    const running = [{ id: 'd1', name: 'report.pdf', state: 'active', received: 10, total: 100 }];
    for (const c of [
      { case: 'tall window', height: 800, downloads: 1, more: 0 },
      { case: 'short window', height: 650, downloads: 0, more: 1 },
    ]) {
      await t.test(c.case, async () => {
        const { page, problems } = await openPreview(chrome, { services: [service('a', 'Notes')] }, { height: c.height });
        await item(page, 'a').waitFor();
        await page.evaluate((rows) => window.__ombrixMock.emit('downloads', rows), running);
        const tools = page.locator('.sidebar .tools');
        await until(page, () => document.querySelectorAll('.sidebar .tools .tool').length >= 5);
        assert.equal(await tools.getByRole('button', { name: 'Downloads (1 downloading)' }).count(), c.downloads);
        assert.equal(await tools.getByRole('button', { name: 'More' }).count(), c.more);
        if (c.more) {
          await answerMenu(page, 'Downloads (1 downloading)');
          await tools.getByRole('button', { name: 'More' }).click();
          await until(page, () => window.__ombrixChrome.ui.view === 'downloads');
          assert.deepEqual(menuTexts(await page.evaluate(() => window.__menus[0].items)), ['Downloads (1 downloading)']);
        }
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  it('dismisses the sign-in reminder by its button, or by its menu when the sidebar is compact', async (t) => {
    for (const c of [
      { case: 'expanded', sidebar: 'expanded', button: 1 },
      { case: 'compact', sidebar: 'compact', button: 0 },
    ]) {
      await t.test(c.case, async () => {
        const services = [service('a', 'Notes'), service('b', 'Chat')];
        const { page, problems } = await openPreview(chrome, { services, settings: { sidebar: c.sidebar } });
        await item(page, 'b').waitFor();
        await page.evaluate(() => (window.__ombrixChrome.sessionState.queue = ['b']));
        const note = page.locator('.sidebar [data-note="signIn"]');
        await note.waitFor();
        assert.equal(await note.getAttribute('aria-label'), 'Sign in next: Chat');
        const close = sidebar(page).getByRole('button', { name: 'Dismiss sign-in reminder' });
        assert.equal(await close.count(), c.button);
        if (c.button) await close.click();
        else {
          await answerMenu(page, 'Dismiss sign-in reminder');
          await note.click({ button: 'right' });
        }
        await until(page, () => !document.querySelector('.sidebar [data-note="signIn"]'));
        assert.deepEqual(await page.evaluate(() => window.__ombrixChrome.sessionState.queue), []);
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });
});
