import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, openPreview, service, shot, until } from './preview.mjs';
import { serveBuiltChrome } from './setup.mjs';

const SERVICES = [service('mail', 'Mail'), service('chat', 'Team chat'), service('docs', 'Docs'), service('news', 'News')];
const awake = (ids) => SERVICES.map((s) => ({ id: s.id, status: ids.includes(s.id) ? 'ready' : 'hibernated', unread: 0, attention: false }));
const seed = (more = {}) => ({
  services: SERVICES,
  runtime: awake(['mail', 'chat', 'docs', 'news']),
  extra: { activeService: 'mail' },
  ...more,
});

const palette = (page) => page.getByRole('dialog', { name: 'Command palette' });
const ready = (page) => until(page, () => window.__ombrixChrome.app.s !== null);
const activated = (page) => calls(page, 'activate_service').then((list) => list.map((a) => a.id));

describe('the keyboard (preview)', () => {
  const chrome = serveBuiltChrome();

  it('opens the palette with its key and closes it with Escape', async () => {
    const { page, problems } = await openPreview(chrome, seed());
    await ready(page);
    await page.keyboard.press('Control+Shift+P');
    await palette(page).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'combobox');
    await shot(page, 'palette-empty.png');
    await page.keyboard.press('Escape');
    await palette(page).waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('follows a palette key moved to Ctrl+K, and a service’s own Ctrl+K beats it', async () => {
    const { page } = await openPreview(chrome, seed({ settings: { keyMap: { palette: 'mod+k' } } }));
    await ready(page);
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.press('Control+K');
    await palette(page).waitFor();
    // Ctrl+Shift+P came first and did nothing, else the palette would have closed again by now.
    await page.keyboard.press('Escape');
    await palette(page).waitFor({ state: 'detached' });
    await page.close();

    const keyed = [...SERVICES.slice(0, 3), service('news', 'News', 'custom', { key: 'mod+k' })];
    const second = await openPreview(chrome, seed({ services: keyed, settings: { keyMap: { palette: 'mod+k' } } }));
    await ready(second.page);
    await second.page.keyboard.press('Control+K');
    await until(second.page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === 'news'));
    assert.equal(await palette(second.page).count(), 0);
    await second.page.close();
  });

  for (const [name, settings, press, expected] of [
    ['Ctrl+3 shows the third service by default', {}, 'Control+3', 'docs'],
    ['Alt+3 shows the third with the jump keys on Alt', { keyMap: { service: 'alt+1' } }, 'Alt+3', 'docs'],
    ['another service value keeps Ctrl+3', { keyMap: { service: 'mod+shift+1' } }, 'Control+3', 'docs'],
  ]) {
    it(name, async () => {
      const { page } = await openPreview(chrome, seed({ settings }));
      await ready(page);
      await page.keyboard.press(press);
      await until(page, (id) => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === id), expected);
      await page.close();
    });
  }

  it('does nothing for Ctrl+3 while the jump keys are on Alt', async () => {
    const { page } = await openPreview(chrome, seed({ settings: { keyMap: { service: 'alt+1' } } }));
    await ready(page);
    const before = await activated(page);
    // Ctrl+3 first, then a key that surely acts: only the second leaves a trace.
    await page.keyboard.press('Control+3');
    await page.keyboard.press('Alt+4');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === 'news'));
    const after = (await activated(page)).slice(before.length);
    assert.deepEqual(after, ['news']);
    await page.close();
  });

  it('lets an AltGr character through without its Ctrl+Alt shortcut', async () => {
    const { page } = await openPreview(chrome, seed({ workspaces: [{ id: 'w1', name: 'One' }] }));
    await ready(page);
    // AltGr+0 on a German layout reports Ctrl, Alt and "}"; then the real Ctrl+Alt+0 ("All services").
    const prevented = await page.evaluate(() => {
      const altGr = new KeyboardEvent('keydown', { key: '}', code: 'Digit0', ctrlKey: true, altKey: true, bubbles: true, cancelable: true });
      window.dispatchEvent(altGr);
      const level3 = new KeyboardEvent('keydown', { key: '{', code: 'Digit7', modifierAltGraph: true, bubbles: true, cancelable: true });
      window.dispatchEvent(level3);
      const real = new KeyboardEvent('keydown', { key: '0', code: 'Digit0', ctrlKey: true, altKey: true, bubbles: true, cancelable: true });
      window.dispatchEvent(real);
      return [altGr.defaultPrevented, level3.defaultPrevented, real.defaultPrevented];
    });
    assert.deepEqual(prevented, [false, false, true]);
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'set_active_workspace'));
    assert.deepEqual(await calls(page, 'set_active_workspace'), [{ id: null }]);
    await page.close();
  });

  it('selects an asleep service on Ctrl+Tab and wakes it when Ctrl is let go', async () => {
    const { page } = await openPreview(chrome, seed({ runtime: awake(['mail']) }));
    await ready(page);
    const before = (await activated(page)).length;
    // In one turn of the page, so that the cycle's own timer cannot end it between the two looks.
    const held = await page.evaluate(() => {
      const key = (type, init) => window.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
      key('keydown', { key: 'Control', code: 'ControlLeft', ctrlKey: true });
      key('keydown', { key: 'Tab', code: 'Tab', ctrlKey: true });
      const chrome = window.__ombrixChrome;
      return {
        active: chrome.app.s.activeService,
        woken: window.__ombrixMock.calls.filter((c) => c.name === 'activate_service').length,
      };
    });
    assert.deepEqual(held, { active: 'chat', woken: before });
    await page.keyboard.up('Control');
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Control', code: 'ControlLeft', bubbles: true })));
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === 'chat'));
    await page.close();
  });
});

describe('shortcuts from pages and regions (preview)', () => {
  const chrome = serveBuiltChrome();

  it('runs a page’s shortcut event through the same actions', async () => {
    const { page } = await openPreview(chrome, seed());
    await ready(page);
    for (const [combo, view] of [
      ['mod+j', 'downloads'],
      ['escape', 'service'],
      ['mod+,', 'settings'],
    ]) {
      await page.evaluate((c) => window.__ombrixMock.emit('shortcut', c), combo);
      await until(page, (v) => window.__ombrixChrome.ui.view === v, view);
    }
    await page.evaluate(() => window.__ombrixMock.emit('shortcut', 'mod+shift+p'));
    await palette(page).waitFor();
    await page.close();
  });

  it('keeps a page’s Ctrl+Tab cycle past its release and shows the target when the keys stop', async () => {
    const { page } = await openPreview(chrome, seed({ runtime: awake(['mail']) }));
    await ready(page);
    const held = await page.evaluate(() => {
      const mock = window.__ombrixMock;
      const before = mock.calls.filter((c) => c.name === 'activate_service').length;
      // The core sends the action and then the release, one right after the other.
      mock.emit('shortcut', 'ctrl+tab');
      mock.emit('shortcut', 'mod+release');
      mock.emit('shortcut', 'ctrl+tab');
      mock.emit('shortcut', 'mod+release');
      return {
        active: window.__ombrixChrome.app.s.activeService,
        woken: mock.calls.filter((c) => c.name === 'activate_service').length - before,
      };
    });
    assert.deepEqual(held, { active: 'docs', woken: 0 });
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === 'docs'));
    assert.equal((await activated(page)).includes('chat'), false);
    await page.close();
  });

  // Each action with what it asks of the core and what it says; `answers` are the mock's answers.
  const ACTIONS = [
    ['mod+=', { zoom_service: 1.1 }, {}, 'zoom_service', { id: 'mail', dir: 1 }, 'Zoom 110%'],
    ['mod+-', { zoom_service: 0.9 }, {}, 'zoom_service', { id: 'mail', dir: -1 }, 'Zoom 90%'],
    ['mod+r', {}, {}, 'reload_service', { id: 'mail' }, 'Reloading Mail'],
    ['mod+[', {}, {}, 'navigate_service', { id: 'mail', action: 'back', url: null }, null],
    ['mod+shift+d', {}, {}, 'update_settings', null, 'Do not disturb on'],
    ['mod+shift+m', {}, { muteAll: true }, 'update_settings', null, 'Sound back on'],
    ['mod+alt+=', {}, { uiZoom: 1.25 }, 'update_settings', null, 'Interface size 150%'],
    ['mod+alt+-', {}, { uiZoom: 1.3 }, 'update_settings', null, 'Interface size 90%'],
    ['mod+shift+\\', {}, { lock: 'verifier' }, 'lock_app', undefined, null],
  ];
  for (const [combo, answers, settings, command, args, said] of ACTIONS) {
    it(`${combo} calls ${command}${said ? ` and says “${said}”` : ''}`, async () => {
      const { page } = await openPreview(chrome, seed({ settings }));
      await ready(page);
      await page.evaluate((answers) => {
        for (const [name, value] of Object.entries(answers)) window.__ombrixMock.override(name, () => value);
      }, answers);
      await page.evaluate((c) => window.__ombrixMock.emit('shortcut', c), combo);
      await until(page, (name) => window.__ombrixMock.calls.some((c) => c.name === name), command);
      if (args !== null) assert.deepEqual((await calls(page, command)).at(-1), args);
      if (said) await until(page, (s) => window.__said.includes(s), said);
      await page.close();
    });
  }

  for (const [name, runtime, answers, failures, toast] of [
    ['print of a loading service', 'loading', {}, {}, 'Mail is still loading'],
    ['print the page refuses', 'ready', { print_service: false }, {}, 'Can’t print this page right now'],
    ['print that fails', 'ready', {}, { print_service: 'no printer' }, 'Couldn’t print: no printer'],
  ]) {
    it(`mod+p: ${name}`, async () => {
      const rt = awake(['chat', 'docs', 'news']).concat([{ id: 'mail', status: runtime, unread: 0, attention: false }]);
      const { page } = await openPreview(chrome, seed({ runtime: rt, failures }));
      await ready(page);
      await page.evaluate((answers) => {
        for (const [n, value] of Object.entries(answers)) window.__ombrixMock.override(n, () => value);
      }, answers);
      await page.evaluate(() => window.__ombrixMock.emit('shortcut', 'mod+p'));
      await until(page, (t) => window.__toasts.includes(t), toast);
      await page.close();
    });
  }

  it('says why full screen failed', async () => {
    const { page } = await openPreview(chrome, seed({ failures: { window_fullscreen: 'not now' } }));
    await ready(page);
    await page.evaluate(() => window.__ombrixMock.emit('shortcut', 'f11'));
    await until(page, () => window.__toasts.includes('Couldn’t change full screen: not now'));
    await page.close();
  });

  it('swallows the view keys under a permission ask and still runs the others', async () => {
    const { page } = await openPreview(chrome, seed());
    await ready(page);
    await page.evaluate(() =>
      window.__ombrixMock.emit('media', { no: 3, ver: 0, id: 'mail', name: 'Mail', camera: true, mic: false, screen: false, location: false, host: 'mail.example.com', once: false }),
    );
    await until(page, () => window.__ombrixChrome.app.media !== null);
    await page.evaluate(() => {
      for (const combo of ['mod+j', 'mod+,', 'mod+3', 'mod+alt+1', 'f1', 'mod+shift+d']) window.__ombrixMock.emit('shortcut', combo);
    });
    await until(page, () => window.__said.includes('Do not disturb on'));
    assert.equal(await page.evaluate(() => window.__ombrixChrome.ui.view), 'service');
    assert.deepEqual(await calls(page, 'set_active_workspace'), []);
    assert.equal((await activated(page)).includes('docs'), false);
    await page.close();
  });

  it('shows the number badges while Ctrl is held, and on a page’s hold', async () => {
    const { page } = await openPreview(chrome, seed());
    await ready(page);
    await page.keyboard.down('Control');
    await until(page, () => window.__ombrixChrome.ui.numbers === true);
    await page.keyboard.up('Control');
    await until(page, () => window.__ombrixChrome.ui.numbers === false);
    await page.evaluate(() => window.__ombrixMock.emit('shortcut', 'mod+hold'));
    await until(page, () => window.__ombrixChrome.ui.numbers === true);
    await page.evaluate(() => window.__ombrixMock.emit('shortcut', 'mod+release'));
    await until(page, () => window.__ombrixChrome.ui.numbers === false);
    await page.close();
  });

  it('moves the focus between the regions with F6', async () => {
    const { page } = await openPreview(chrome, seed());
    await ready(page);
    await until(page, () => document.querySelector('aside.sidebar .service[tabindex="0"]') !== null);
    const before = (await activated(page)).length;
    await page.keyboard.press('F6');
    await until(page, () => document.activeElement?.closest('aside.sidebar') !== null && document.activeElement?.matches('.service'));
    // The card's service is ready: the next region gives the focus to its page.
    await page.keyboard.press('F6');
    await until(page, (n) => window.__ombrixMock.calls.filter((c) => c.name === 'activate_service').length > n, before);
    assert.deepEqual((await calls(page, 'activate_service')).at(-1), { id: 'mail', focus: true });
    await page.close();
  });
});

describe('the command palette (preview)', () => {
  const chrome = serveBuiltChrome();

  async function open(page) {
    await ready(page);
    await page.keyboard.press('Control+Shift+P');
    await palette(page).waitFor();
  }

  const rowTitles = (page) => page.evaluate(() => [...document.querySelectorAll('[data-palette] [role="option"] .title')].map((e) => e.textContent));
  const selectedTitle = (page) =>
    page.evaluate(() => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent ?? null);

  it('puts Slack above Spotify Library for "sl" and runs the selected row', async () => {
    const services = [service('spot', 'Spotify Library'), service('slack', 'Slack'), service('mail', 'Mail')];
    const { page, problems } = await openPreview(chrome, { services, runtime: [], extra: { activeService: 'mail' } });
    await open(page);
    await page.keyboard.type('sl');
    await until(page, () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Slack');
    const titles = await rowTitles(page);
    assert.ok(titles.indexOf('Slack') < titles.indexOf('Spotify Library'), titles.join(', '));
    await shot(page, 'palette-search.png');
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedTitle(page), 'Spotify Library');
    await page.keyboard.press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'activate_service' && c.args.id === 'spot'));
    await palette(page).waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('offers the four pause choices for "pause 2h" and pauses for an hour', async () => {
    const { page } = await openPreview(chrome, seed());
    await page.evaluate(() => window.__ombrixMock.override('pause_notifications', () => ({ ...window.__ombrixMock.state.settings, dndUntil: Date.now() + 3_600_000 })));
    await open(page);
    await page.keyboard.type('pause 2h');
    await until(page, () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Pause notifications for 1 hour');
    const pauses = (await rowTitles(page)).filter((t) => t.startsWith('Pause notifications'));
    assert.equal(pauses.length === 4 && pauses[3], 'Pause notifications until tomorrow');
    await page.keyboard.press('Enter');
    await until(page, () => window.__ombrixMock.calls.some((c) => c.name === 'pause_notifications'));
    assert.deepEqual(await calls(page, 'pause_notifications'), [{ kind: 'hour' }]);
    await until(page, () => window.__said.some((s) => s.startsWith('Notifications paused until ')));
    await page.close();
  });

  it('walks into a two-step choice and back with Escape, keeping the query', async () => {
    const { page } = await openPreview(chrome, seed());
    await open(page);
    await page.keyboard.type('pause');
    await until(page, () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Pause notifications…');
    await page.keyboard.press('Enter');
    const field = page.getByRole('combobox');
    await until(page, () => document.querySelector('[data-palette] input')?.placeholder === 'Choose how long…');
    assert.equal(await field.getAttribute('aria-label'), 'Pause notifications: Choose how long…');
    assert.deepEqual((await rowTitles(page)).slice(0, 2), ['For 1 hour', 'For 3 hours']);
    await page.keyboard.press('Escape');
    await until(page, () => document.querySelector('[data-palette] input')?.value === 'pause');
    assert.equal(await selectedTitle(page), 'Pause notifications…');
    assert.equal(await palette(page).count(), 1);
    await page.close();
  });

  it('masks a code until its row is selected, then copies it', async () => {
    const { page } = await openPreview(chrome, seed());
    await page.evaluate(() => {
      window.__ombrixMock.override('current_code', () => ({ serviceId: 'mail', serviceName: 'Mail', code: '123 456' }));
      window.__ombrixMock.override('copy_code', () => true);
    });
    await open(page);
    await until(page, () => [...document.querySelectorAll('[data-palette] .title')].some((e) => e.textContent === 'Copy code 12• •56'));
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedTitle(page), 'Copy code 123 456');
    await page.keyboard.press('Enter');
    await until(page, () => window.__toasts.includes('Code copied'));
    await page.close();
  });

  it('offers only "Add {host} as a service" for an unknown host and opens Add service with it', async () => {
    const { page } = await openPreview(chrome, seed());
    await open(page);
    await page.keyboard.type('zzqx-docs.org');
    await until(page, () => document.querySelector('[data-palette] [aria-selected="true"] .title')?.textContent === 'Add zzqx-docs.org as a service');
    assert.deepEqual(await rowTitles(page), ['Add zzqx-docs.org as a service']);
    await page.keyboard.press('Enter');
    await until(page, () => window.__ombrixChrome.ui.view === 'add');
    await page.close();
  });

  it('says when nothing matches', async () => {
    const { page } = await openPreview(chrome, seed());
    await open(page);
    await page.keyboard.type('qqqqqqqqqq');
    await palette(page).getByText('No results for “qqqqqqqqqq”').waitFor();
    await until(page, () => document.querySelector('[data-palette] [aria-live]')?.textContent === 'No results');
    await page.close();
  });
});
