import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { brandsLooked, calls, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const SERVICES = [service('mail', 'Mail'), service('chat', 'Team chat')];
const onStage = (runtime, more = {}) => ({ services: SERVICES, runtime, extra: { activeService: 'mail', ...more } });
const status = (id, s, extra = {}) => ({ id, status: s, unread: 0, attention: false, ...extra });
const card = (page) => page.getByRole('region', { name: 'Service view' });
const cardText = (page) => card(page).innerText();
const emitRuntime = (page, record) => page.evaluate((r) => window.__ombrixMock.emit('runtime', r), record);

describe('the service card (preview)', () => {
  const chrome = serveBuiltChrome();

  it('loading: the name only until 6 s, then the slow block; the engine note after 700 ms', async () => {
    const { page, problems } = await openPreview(chrome, onStage([status('mail', 'hibernated')]), {
      prepare: (p) => p.clock.install(),
    });
    await until(page, () => document.querySelector('.card')?.textContent.includes('Asleep'));
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await emitRuntime(page, status('mail', 'loading', { warming: true }));
    await until(page, () => document.querySelector('.card')?.textContent.includes('Loading Mail…'));
    await page.clock.runFor(650);
    assert.doesNotMatch(await cardText(page), /Preparing the browser engine/);
    await page.clock.runFor(100);
    await until(page, () => document.querySelector('.card').textContent.includes('Preparing the browser engine (first time only)…'));
    await page.clock.runFor(5000 - 750);
    let text = await cardText(page);
    assert.match(text, /Loading Mail…/);
    assert.doesNotMatch(text, /Still loading/);
    await page.clock.runFor(1000);
    await until(page, () => document.querySelector('.card').textContent.includes('Still loading…'));
    text = await cardText(page);
    assert.match(text, /Mail is taking longer than usual\./);
    assert.equal(await card(page).getByRole('button', { name: 'Open in browser' }).getAttribute('title'), 'https://mail.example.com/');
    await shot(page, 'card-slow.png');
    await card(page).getByRole('button', { name: 'Reload' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'reload_service'));
    assert.deepEqual(await calls(page, 'reload_service'), [{ id: 'mail' }]);

    // A new load of another service starts its own count.
    await page.evaluate(() => (window.__ombrixMock.state.activeService = 'chat'));
    await emitRuntime(page, status('chat', 'loading'));
    await page.evaluate(() => window.__ombrixMock.emit('navigate', { kind: 'refresh' }));
    await until(page, () => document.querySelector('.card')?.textContent.includes('Loading Team chat…'));
    assert.doesNotMatch(await cardText(page), /Still loading/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('offline, a load says so at once and a failed page says when it tries again', async () => {
    const { page, problems } = await openPreview(chrome, onStage([status('mail', 'loading')]));
    await until(page, () => document.querySelector('.card')?.textContent.includes('Loading Mail…'));
    await brandsLooked(page, ['mail', 'chat']);
    await page.context().setOffline(true);
    await until(page, () => document.querySelector('.card').textContent.includes('You’re offline'));
    assert.match(await cardText(page), /Check your connection\. Mail will load when you’re back online\./);
    await emitRuntime(page, status('mail', 'loading', { failed: true }));
    await until(page, () => document.querySelector('.card').textContent.includes('Couldn’t load mail.example.com'));
    assert.match(await cardText(page), /Ombrix tries again when you’re back online\./);
    await page.context().setOffline(false);
    await until(page, () => document.querySelector('.card').textContent.includes('Ombrix tries again soon.'));
    await shot(page, 'card-failed.png');
    const buttons = await card(page).getByRole('button').allInnerTexts();
    assert.deepEqual(buttons, ['Try again now', 'Open in browser', 'Service details']);
    await card(page).getByRole('button', { name: 'Service details' }).click();
    await until(page, () => window.__ombrixChrome.ui.view === 'details' && window.__ombrixChrome.ui.detailsId === 'mail');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('asleep: the reason it sleeps, and Wake shows it', async () => {
    const cases = [
      ['crashed', [status('mail', 'hibernated', { crashed: true })], {}, 'Its page stopped working, so Ombrix left it asleep. Waking it loads the page again.'],
      ['safe mode', [status('mail', 'hibernated')], { safeMode: true }, 'In safe mode nothing loads until you wake it.'],
      ['never loaded', [status('mail', 'hibernated')], {}, 'Not loaded yet. Opening it loads the page.'],
      ['no record', [], {}, 'Not loaded yet. Opening it loads the page.'],
    ];
    for (const [name, runtime, extra, reason] of cases) {
      const { page, problems } = await openPreview(chrome, onStage(runtime, extra));
      await until(page, () => document.querySelector('.card')?.textContent.includes('Asleep'));
      const text = await cardText(page);
      assert.ok(text.includes(reason), `${name}: ${text}`);
      assert.ok(text.includes('mail.example.com'), `${name}: the host`);
      assert.deepEqual(problems, [], name);
      await page.close();
    }
    // Asleep after being awake this session.
    const { page } = await openPreview(chrome, onStage([status('mail', 'ready')]));
    await emitRuntime(page, status('mail', 'hibernated'));
    await until(page, () => document.querySelector('.card')?.textContent.includes('Ombrix unloaded it to save memory. Waking it reloads the page.'));
    await card(page).getByRole('button', { name: 'Wake' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service'));
    assert.deepEqual((await calls(page, 'activate_service')).at(-1), { id: 'mail', focus: true });
    await page.close();
  });

  it('disabled: Enable saves it enabled and shows it; an empty workspace offers the way out', async () => {
    // Their brands were looked up before: the start's brand pass saves nothing that could pass for Enable's save.
    const services = [
      service('mail', 'Mail', 'custom', { enabled: false, workspaceIds: ['w'], brand: null }),
      service('chat', 'Chat', 'custom', { workspaceIds: ['w'], brand: null }),
    ];
    const { page, problems } = await openPreview(chrome, {
      services,
      workspaces: [{ id: 'w', name: 'Work' }, { id: 'x', name: 'Side' }],
      extra: { activeService: 'chat', activeWorkspace: 'w' },
    });
    await until(page, () => !!document.querySelector('.card'));
    await page.evaluate(() => (window.__ombrixChrome.ui.peek = 'mail'));
    await until(page, () => document.querySelector('.card').textContent.includes('Disabled services never load.'));
    await shot(page, 'card-disabled.png');
    await card(page).getByRole('button', { name: 'Enable' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service'));
    const saved = (await calls(page, 'update_service')).at(-1).service;
    assert.equal(saved.id, 'mail');
    assert.equal(saved.enabled, true);
    assert.deepEqual((await calls(page, 'activate_service')).at(-1), { id: 'mail', focus: true });

    // Every service of the workspace disabled: one hidden, "Show it" turns the disabled ones on.
    await page.evaluate(() => {
      const m = window.__ombrixMock;
      m.state.services = m.state.services.map((s) => ({ ...s, enabled: false }));
      m.state.activeService = null;
      m.emit('navigate', { kind: 'refresh' });
    });
    await until(page, () => document.querySelector('.card')?.textContent.includes('Work has no enabled services'));
    assert.match(await cardText(page), /2 disabled services are hidden\./);
    await card(page).getByRole('button', { name: 'Show them' }).click();
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'update_settings'));
    assert.equal((await calls(page, 'update_settings')).at(-1).settings.showDisabled, true);

    // A workspace without services.
    await page.evaluate(() => {
      const m = window.__ombrixMock;
      m.state.settings.showDisabled = false;
      m.state.activeWorkspace = 'x';
      m.emit('navigate', { kind: 'refresh' });
    });
    await until(page, () => document.querySelector('.card')?.textContent.includes('No services in Side'));
    assert.match(await cardText(page), /Add one here, or choose which services belong to it in Settings\./);
    await card(page).getByRole('button', { name: 'Add service' }).click();
    await until(page, () => window.__ombrixChrome.ui.view === 'add');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('without a shown service asks for one from the sidebar', async () => {
    const { page, problems } = await openPreview(chrome, { services: SERVICES, runtime: [] });
    await until(page, () => !!document.querySelector('.card'));
    assert.equal((await cardText(page)).trim(), 'Choose a service from the sidebar.');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
