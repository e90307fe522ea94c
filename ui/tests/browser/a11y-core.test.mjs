import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const THEMES = ['light', 'dark'];
const LONG_NAME = 'quarterly-report-for-the-whole-team-with-every-appendix-and-figure-2026.pdf';

// A core with one service and a finished download of a long name, from folders the runs share.
async function seededCore() {
  let core = await startCore({ keep: true });
  const added = await core.invoke('add_service', {
    service: { recipeId: 'custom', name: 'Local page', url: 'https://local.example.com/inbox', workspaceIds: [] },
  });
  await core.stop();
  const state = JSON.parse(readFileSync(core.statePath, 'utf8'));
  state.downloads = [{ name: LONG_NAME, path: `${core.root}/${LONG_NAME}`, size: 2_500, finished: Date.now(), service: added.id }];
  writeFileSync(core.statePath, JSON.stringify(state));
  writeFileSync(`${core.root}/${LONG_NAME}`, Buffer.alloc(2_500));
  return startCore({ root: core.root });
}

async function setTheme(core, page, theme) {
  const settings = (await core.invoke('get_state')).settings;
  await core.invoke('update_settings', { settings: { ...settings, theme } });
  await page.reload({ waitUntil: 'load' });
  await page.locator('.sidebar').waitFor();
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
}

// The serious and critical findings of axe-core's WCAG 2.1 A and AA rules, one line each.
async function axeFindings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    // @ts-ignore: axe-core, put in above
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}: ${n.failureSummary?.split('\n').slice(1, 2).join('').trim()}`));
  });
  return found;
}

async function openSettings(core, page) {
  core.send({ event: { tray: 'pick', item: 'settings' } });
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
}

function settingsSections(page) {
  return page.getByRole('navigation', { name: 'Settings sections' }).locator('.list button');
}

async function showSection(page, index) {
  const button = settingsSections(page).nth(index);
  const name = (await button.innerText()).trim();
  await button.click();
  await page.locator('.settings h2', { hasText: name }).first().waitFor();
  return name;
}

// Colours as the page computes them, composited over what lies behind, and their contrast ratio (WCAG 2).
const measure = (page, selector, part) =>
  page.locator(selector).first().evaluate((el, part) => {
    const parse = (text) => {
      const rgb = /rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? \/? ?([\d.]+))?\)/.exec(text);
      if (rgb) return [+rgb[1], +rgb[2], +rgb[3], rgb[4] === undefined ? 1 : +rgb[4]];
      const srgb = /color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\)/.exec(text);
      if (srgb) return [srgb[1] * 255, srgb[2] * 255, srgb[3] * 255, srgb[4] === undefined ? 1 : +srgb[4]];
      throw new Error(`a colour that reads ${text}`);
    };
    const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
    const behind = (node) => {
      const layers = [];
      for (let at = node; at; at = at.parentElement) {
        const colour = parse(getComputedStyle(at).backgroundColor);
        if (colour[3] > 0) layers.push(colour);
        if (colour[3] === 1) break;
      }
      return layers.reduceRight((below, top) => over(top, below), [255, 255, 255, 1]);
    };
    const lum = (c) =>
      [0, 1, 2]
        .map((i) => c[i] / 255)
        .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (a, b) => {
      const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const style = getComputedStyle(el);
    const page = behind(el.parentElement);
    if (part === 'fill') return ratio(over(parse(style.backgroundColor), page), page);
    if (part === 'edge') return ratio(over(parse(style.borderTopColor), page), page);
    // The ring a box shadow draws: its first colour.
    if (part === 'ring') return ratio(over(parse(style.boxShadow), page), page);
    const field = behind(el);
    return ratio(over(parse(getComputedStyle(el, '::placeholder').color), field), field);
  }, part);

describe('contrast, forced colours and small windows on the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('leaves axe-core no serious or critical finding on any screen, in either theme', async () => {
    let core = await startCore();
    const findings = [];
    try {
      let page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      let problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      const check = async (screen, theme) => {
        await page.screenshot({ path: outputPath(`core-a11y-${screen}-${theme}.png`) });
        for (const line of await axeFindings(page)) findings.push(`${theme} ${screen}: ${line}`);
      };
      for (const theme of THEMES) {
        await setTheme(core, page, theme);
        await page.locator('.welcome').waitFor();
        await check('welcome', theme);
      }

      assert.deepEqual(problems, []);
      await core.stop();
      // The other screens with a service and a download.
      core = await seededCore();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      for (const theme of THEMES) {
        await setTheme(core, page, theme);
        await check('main', theme);

        await openSettings(core, page);
        const count = await settingsSections(page).count();
        assert.ok(count >= 8, `${count} sections`);
        for (let i = 0; i < count; i++) {
          const name = await showSection(page, i);
          await check(`settings-${name.replace(/\W+/g, '-').toLowerCase()}`, theme);
        }
        // The finder's highlighted results.
        await page.getByRole('combobox', { name: 'Search settings' }).fill('notif');
        await check('settings-search', theme);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor({ state: 'detached' });

        await page.locator('.sidebar .service', { hasText: 'Local page' }).click({ button: 'right' });
        await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
        core.lines.splice(core.lines.findIndex((l) => l.http_invoke === 'menu|popup'), 1);
        core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
        await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
        await check('details', theme);
        await page.keyboard.press('Escape');
        await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor({ state: 'detached' });

        await page.getByRole('button', { name: 'Downloads', exact: true }).click();
        await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
        await check('downloads', theme);
        await page.keyboard.press('Escape');
        await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor({ state: 'detached' });
      }
      // The Add service screen, and the lock screen, in each theme.
      for (const theme of THEMES) {
        await setTheme(core, page, theme);
        await page.keyboard.press('Control+t').catch(() => undefined);
        const addButton = page.locator('.sidebar .add-row, .sidebar [data-warm="add"]').first();
        if (!(await page.getByRole('heading', { name: 'Add a service', level: 1 }).count())) await addButton.click();
        await page.getByRole('heading', { level: 1 }).first().waitFor();
        await check('add', theme);
        await page.keyboard.press('Escape');
      }
      await core.invoke('set_lock', { password: 'correct horse', current: null });
      for (const theme of THEMES) {
        await setTheme(core, page, theme);
        await core.invoke('lock_app');
        const field = page.locator('.lock input[type="password"], input[type="password"]').first();
        await field.waitFor();
        await field.fill('wrong');
        await page.keyboard.press('Enter');
        await page.locator('[role="alert"]').first().waitFor();
        await check('lock', theme);
        await core.invoke('unlock', { password: 'correct horse' });
        await field.waitFor({ state: 'detached' });
      }
      assert.deepEqual(problems, []);
    } finally {
      await core.stop();
    }
    assert.deepEqual(findings, []);
  });

  it('names each sidebar item and Add tile by the words it shows, those first', async () => {
    const core = await startCore();
    try {
      // One service drawn with its own letters, and two accounts of one recipe told apart by their corner marks.
      for (const name of ['Team wiki', 'Slack Work', 'Slack Home']) {
        const custom = name === 'Team wiki';
        await core.invoke('add_service', {
          service: { recipeId: custom ? 'custom' : 'slack', name, url: custom ? 'https://wiki.example.org/' : 'https://x.slack.com/', workspaceIds: [] },
        });
      }
      const services = (await core.invoke('get_state')).services;
      const look = { 'Team wiki': { tileLabel: 'TW' }, 'Slack Work': { tileColor: '#3b82f6' }, 'Slack Home': { tileColor: '#0ea5a4' } };
      for (const s of services) await core.invoke('update_service', { service: { ...s, ...look[s.name] } });
      const ids = Object.fromEntries(services.map((s) => [s.name, s.id]));

      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      // The label-in-name rule of axe-core, with the controls it passed. (A tile's lone letter, all a folded
      // sidebar shows, is too short for it to judge.)
      const labelRule = (selector) =>
        page.evaluate(async (selector) => {
          // @ts-ignore: axe-core, put in by the caller
          const result = await window.axe.run(selector, { runOnly: ['label-content-name-mismatch'] });
          const targets = (list) => list.flatMap((r) => r.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary ?? ''}`.trim()));
          return { failed: targets(result.violations), passed: targets(result.passes) };
        }, selector);
      const label = (name) => page.locator(`.sidebar [data-service="${ids[name]}"]`).getAttribute('aria-label');
      // Window width, service, its item's name; below 640 the sidebar folds to its tiles.
      const cases = [
        [1280, 'Team wiki', 'TW Team wiki · asleep · Ctrl+1'],
        [1280, 'Slack Work', 'W Slack Work · asleep · Ctrl+2'],
        [1280, 'Slack Home', 'H Slack Home · asleep · Ctrl+3'],
        [639, 'Team wiki', 'TW Team wiki · asleep · Ctrl+1'],
        [639, 'Slack Home', 'H Slack Home · asleep · Ctrl+3'],
      ];
      const wrong = [];
      for (const [width, name, expected] of cases) {
        await page.setViewportSize({ width, height: 600 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        await page.locator(`.sidebar [data-service="${ids[name]}"]`).waitFor();
        await page.waitForFunction(([id, want]) => document.querySelector(`.sidebar [data-service="${id}"]`)?.getAttribute('aria-label') === want, [ids[name], expected], { timeout: 5_000 })
          .catch(() => undefined);
        const got = await label(name);
        if (got !== expected) wrong.push(`${width} ${name}: "${got}"`);
      }
      assert.deepEqual(wrong, []);
      await page.evaluate(axeSource);
      for (const width of [1280, 639]) {
        await page.setViewportSize({ width, height: 600 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        await page.screenshot({ path: outputPath(`core-a11y-names-sidebar-${width}.png`) });
        const { failed, passed } = await labelRule('.sidebar');
        assert.deepEqual(failed, [], `the sidebar at ${width}`);
        if (width === 1280) assert.ok(passed.filter((p) => p.includes('Ctrl+')).length >= 3, passed.join('\n'));
      }

      // Tiles whose icons would look alike carry a letter; each tile's name starts with its letter and words.
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.locator('.sidebar [data-warm="add"]').first().click();
      await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
      await page.getByRole('searchbox').or(page.getByRole('combobox')).first().fill('notion');
      await page.locator('.tile .letter').first().waitFor();
      const tiles = await page.locator('.view .tile:not(.custom)').evaluateAll((all) =>
        all.map((tile) => ({
          letter: tile.querySelector('.letter')?.textContent?.trim() ?? '',
          words: [...tile.querySelectorAll('.tile-name, .tile-sub')].map((el) => el.textContent.trim()).join(' · '),
          name: tile.getAttribute('aria-label'),
        })),
      );
      const lettered = tiles.filter((tile) => tile.letter);
      assert.ok(lettered.length >= 1, JSON.stringify(tiles));
      for (const tile of tiles) {
        const shown = tile.letter ? `${tile.letter} ${tile.words}` : tile.words;
        if (!tile.name?.startsWith(shown)) wrong.push(`"${tile.name}" for "${shown}"`);
      }
      assert.deepEqual(wrong, []);
      await page.screenshot({ path: outputPath('core-a11y-names-add.png') });
      const { failed } = await labelRule('.view');
      assert.deepEqual(failed, [], 'the Add tiles');
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await core.stop();
    }
  });

  it('keeps text at 4.5:1 and the edges of controls at 3:1 against the page, in either theme', async () => {
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      // Section index, what is measured, the part of it, the least ratio.
      const cases = [
        [0, 'a switch that is off', '[role="switch"][aria-checked="false"]', 'fill', 3],
        [0, 'a switch that is on', '[role="switch"][aria-checked="true"]', 'fill', 3],
        [0, 'the search field’s edge', 'input[type="search"], .settings input', 'edge', 3],
        [0, 'the search field’s placeholder', 'input[placeholder]', 'placeholder', 4.5],
        [1, 'the chosen option of a segmented control', '.segmented [aria-checked="true"]', 'ring', 3],
      ];
      const failed = [];
      for (const theme of THEMES) {
        await setTheme(core, page, theme);
        await openSettings(core, page);
        for (const [section, what, selector, part, least] of cases) {
          await showSection(page, section);
          const ratio = await measure(page, selector, part);
          if (!(ratio >= least)) failed.push(`${theme}: ${what} ${ratio.toFixed(2)}:1 (needs ${least}:1)`);
        }
      }
      // With more contrast asked for, secondary text and the edges of fields are as strong as the main text.
      await page.evaluate(() => (document.documentElement.dataset.contrast = 'more'));
      const more = [
        [0, 'the search field’s edge', 'input[placeholder]', 'edge', 7],
        [0, 'the search field’s placeholder', 'input[placeholder]', 'placeholder', 7],
        [0, 'a switch that is off', '[role="switch"][aria-checked="false"]', 'fill', 3],
        [1, 'the chosen option of a segmented control', '.segmented [aria-checked="true"]', 'ring', 7],
      ];
      for (const [section, what, selector, part, least] of more) {
        await showSection(page, section);
        const ratio = await measure(page, selector, part);
        if (!(ratio >= least)) failed.push(`dark, more contrast: ${what} ${ratio.toFixed(2)}:1 (needs ${least}:1)`);
      }
      assert.deepEqual(failed, []);
    } finally {
      await core.stop();
    }
  });

  it('shows every switch, check and chosen option under forced colours', async () => {
    const core = await startCore();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      await page.emulateMedia({ forcedColors: 'active' });
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      await openSettings(core, page);
      await page.locator('.theme-switching').waitFor({ state: 'detached' });

      // The control's area as drawn: once in each state, and once with the control hidden.
      const shot = async (control) => {
        const box = await control.boundingBox();
        const clip = { x: box.x - 2, y: box.y - 2, width: box.width + 4, height: box.height + 4 };
        return page.screenshot({ clip, animations: 'disabled' });
      };
      const hiddenShot = async (control) => {
        await control.evaluate((el) => el.style.setProperty('visibility', 'hidden'));
        const picture = await shot(control);
        await control.evaluate((el) => el.style.removeProperty('visibility'));
        return picture;
      };
      const flip = async (control, attribute) => {
        const before = await control.getAttribute(attribute);
        await control.click();
        await page.waitForFunction(
          ([el, attr, was]) => String(attr === 'checked' ? el.checked : el.getAttribute(attr)) !== was,
          [await control.elementHandle(), attribute, before],
        );
      };

      await showSection(page, 0);
      const cases = [
        ['a switch', page.locator('.settings [role="switch"]:not(:disabled)').first(), 'aria-checked'],
        ['a check', page.locator('.settings input[type="checkbox"]:not(:disabled)').first(), 'checked'],
      ];
      for (const [what, control, attribute] of cases) {
        await control.scrollIntoViewIfNeeded();
        const first = await shot(control);
        assert.notDeepEqual(first, await hiddenShot(control), `${what} draws nothing`);
        if (attribute === 'checked') {
          const was = await control.isChecked();
          await control.click();
          await page.waitForFunction(([el, w]) => el.checked !== w, [await control.elementHandle(), was]);
        } else await flip(control, attribute);
        const second = await shot(control);
        assert.notDeepEqual(first, second, `${what} looks the same in both states`);
        assert.notDeepEqual(second, await hiddenShot(control), `${what} draws nothing once flipped`);
        await page.screenshot({ path: outputPath(`core-a11y-forced-${what.replace(/\W+/g, '-')}.png`) });
      }

      await showSection(page, 1);
      const group = page.locator('.settings .segmented').first();
      const options = group.locator('[role="radio"]');
      const chosen = await options.evaluateAll((all) => all.findIndex((o) => o.getAttribute('aria-checked') === 'true'));
      const other = chosen === 0 ? 1 : 0;
      const before = await shot(group);
      await options.nth(other).click();
      await page.waitForFunction((el) => el.getAttribute('aria-checked') === 'true', await options.nth(other).elementHandle());
      await page.locator('.theme-switching').waitFor({ state: 'detached' });
      assert.notDeepEqual(before, await shot(group), 'the chosen option looks like the others');
      await page.screenshot({ path: outputPath('core-a11y-forced-segmented.png') });
    } finally {
      await core.stop();
    }
  });

  it('fits every Settings section, Service details, the Add form and Downloads at 800×600 and 639×600', async () => {
    const core = await seededCore();
    try {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).waitFor();
      // Everything in the view that scrolls sideways, reaches past the view's right edge, or cuts its own text.
      const cuts = (selector) =>
        page.locator(selector).evaluate((view) => {
          const right = view.getBoundingClientRect().right + 1;
          const found = [];
          for (const el of [view, ...view.querySelectorAll('*')]) {
            if (el.closest('.sr, .vh, [aria-hidden="true"]') || el.getClientRects().length === 0) continue;
            const style = getComputedStyle(el);
            if (style.visibility === 'hidden' || style.position === 'fixed' || style.clipPath !== 'none') continue;
            const name = `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${(el.textContent ?? '').trim().slice(0, 30)}"`;
            if (el.getBoundingClientRect().right > right) found.push(`${name} reaches past the view`);
            if (el.scrollWidth > el.clientWidth + 1 && ['auto', 'scroll', 'hidden', 'clip'].includes(style.overflowX)) {
              found.push(`${name} cuts or scrolls its content sideways`);
            }
          }
          return found;
        });
      // Downloads opens from the sidebar's wide form; the view stays as the window narrows.
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole('button', { name: 'Downloads', exact: true }).click();
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor();
      const found = [];
      for (const width of [800, 639]) {
        await page.setViewportSize({ width, height: 600 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        await page.screenshot({ path: outputPath(`core-a11y-${width}-downloads.png`) });
        const shown = await page.locator('.view').getByText(LONG_NAME).first().evaluate((el) => el.scrollWidth <= el.clientWidth + 1);
        if (!shown) found.push(`${width} Downloads: the file's name is cut`);
        for (const line of await cuts('.view')) found.push(`${width} Downloads: ${line}`);
      }
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: 'Downloads', level: 1 }).waitFor({ state: 'detached' });
      for (const width of [800, 639]) {
        await page.setViewportSize({ width, height: 600 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        await openSettings(core, page);
        const count = await settingsSections(page).count();
        for (let i = 0; i < count; i++) {
          const name = await showSection(page, i);
          const file = `core-a11y-${width}-settings-${name.replace(/\W+/g, '-').toLowerCase()}.png`;
          await page.screenshot({ path: outputPath(file), fullPage: true });
          for (const line of await cuts('.settings')) found.push(`${width} ${name}: ${line}`);
        }
        await page.keyboard.press('Escape');
        await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor({ state: 'detached' });
      }

      // Service details opens from the wide sidebar's menu; each of its sections in turn, as the window narrows,
      // with extensions on for their section too. Without smooth scrolling each picture shows where a jump ends.
      await core.invoke('set_extensions_on', { on: true });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.reload({ waitUntil: 'load' });
      await page.locator('.sidebar .service', { hasText: 'Local page' }).click({ button: 'right' });
      await core.waitFor((l) => l.http_invoke === 'menu|popup', 'the menu asked for');
      core.lines.splice(core.lines.findIndex((l) => l.http_invoke === 'menu|popup'), 1);
      core.send({ event: { popup_menu: 'pick', text: 'Service details…' } });
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor();
      const sectionsNav = page.locator('.view').getByRole('navigation', { name: 'On this page' }).getByRole('button');
      for (const width of [800, 639]) {
        await page.setViewportSize({ width, height: 600 });
        await page.waitForFunction((w) => window.innerWidth === w, width);
        const count = await sectionsNav.count();
        assert.ok(count >= 8, `${count} sections in Service details at ${width}`);
        for (let i = 0; i < count; i++) {
          const button = sectionsNav.nth(i);
          const name = (await button.innerText()).trim();
          await button.click();
          await page.waitForFunction((el) => el.getAttribute('aria-current') === 'true', await button.elementHandle());
          await page.screenshot({ path: outputPath(`core-a11y-${width}-details-${name.replace(/\W+/g, '-').toLowerCase()}.png`) });
        }
        for (const line of await cuts('.view')) found.push(`${width} Service details: ${line}`);
        // The confirmation that takes the place of "Remove…" is the widest row of the last section.
        await page.getByRole('button', { name: 'Remove…' }).click();
        const cancel = page.locator('.view').getByRole('button', { name: 'Cancel' });
        await cancel.waitFor();
        await page.screenshot({ path: outputPath(`core-a11y-${width}-details-remove-armed.png`) });
        for (const line of await cuts('.view')) found.push(`${width} Service details, removal armed: ${line}`);
        await cancel.click();
        await page.getByRole('button', { name: 'Remove…' }).waitFor();
      }
      await page.keyboard.press('Escape');
      await page.getByRole('heading', { name: 'Service details', level: 1 }).waitFor({ state: 'detached' });

      // The Add form at the narrowest width: its fields and buttons in sight once it opens.
      await page.setViewportSize({ width: 639, height: 600 });
      await page.waitForFunction(() => window.innerWidth === 639);
      await page.locator('.sidebar [data-warm="add"]').first().click();
      await page.getByRole('heading', { name: 'Add service', level: 1 }).waitFor();
      await page.locator('.view').getByText('Custom website', { exact: true }).click();
      const submit = page.locator('.view form button[type="submit"]');
      await submit.waitFor();
      await page.screenshot({ path: outputPath('core-a11y-639-add-form.png') });
      const buttons = await page.locator('.view form button').evaluateAll((all) =>
        all.filter((b) => b.getClientRects().length).map((b) => ({ text: b.textContent.trim(), bottom: b.getBoundingClientRect().bottom })),
      );
      for (const button of buttons) if (button.bottom > 600) found.push(`639 Add form: "${button.text}" below the fold`);
      for (const line of await cuts('.view')) found.push(`639 Add form: ${line}`);

      assert.deepEqual(found, []);
      assert.deepEqual(problems, []);
    } finally {
      await core.stop();
    }
  });
});
