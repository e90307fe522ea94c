import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle, uniquePath, until } from './harness.mjs';

const LONG_TAG = `x-${'a'.repeat(250)}`;
const PICK_PAGE = `<!doctype html><body style="margin:0">
<span id="unread" style="display:block;height:20px">3</span>
<span id="badge-deadbeef12" data-testid="count" style="display:block;height:20px">4</span>
<span id="n-a1b" data-testid="count2" class="pill-counter" style="display:block;height:20px">5</span>
<div class="inbox"><span style="display:block;height:20px">6</span></div>
<div class="inbox-list"><span style="display:block;height:20px">7</span><span style="display:block;height:20px">8</span></div>
<${LONG_TAG} style="display:block;height:20px">9</${LONG_TAG}>
<b data-qa="a&quot;b" class="Counter" style="display:block;height:20px">10</b>
</body>`;

const pickAt = async (t, selector) => {
  await t.call('__ombrixPick', 'Pick it');
  const box = await t.page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left + 5, y: r.top + r.height / 2 };
  }, selector);
  await t.page.mouse.move(box.x, box.y);
  await t.page.mouse.click(box.x, box.y);
  return (await t.sent('picked')).at(-1);
};

describe('pick on page', () => {
  const suite = browserSuite();
  const path = uniquePath();

  const SELECTORS = [
    ['#unread', '#unread', 'a calm id names the element'],
    ['[data-testid=count]', 'span[data-testid="count"]', 'a generated-looking id is skipped for a test attribute'],
    ['[data-testid=count2]', 'span.pill-counter', 'a test attribute with a digit is skipped for a class'],
    ['.inbox span', 'div.inbox > span', 'a bare span is named by its parent\'s class'],
    ['.inbox-list span', 'div.inbox-list > span', 'the parent names it even when two match'],
    [LONG_TAG, null, 'over 200 characters even alone'],
    ['b.Counter', 'b.Counter', 'an attribute with a double quote is skipped'],
  ];
  for (const [target, selector, what] of SELECTORS) {
    it(`picks ${target} as ${selector}: ${what}`, async () => {
      const t = await openPage(suite, { html: PICK_PAGE, pathname: path });
      const picked = await pickAt(t, target);
      assert.deepEqual(picked, { kind: 'picked', selector });
      if (selector) assert.equal(await t.page.evaluate((s) => document.querySelector(s) !== null, selector), true);
      await t.close();
    });
  }

  it('keeps the picking click from the page, and ignores a second pick while one runs', async () => {
    const t = await openPage(suite, {
      pathname: uniquePath(), html: PICK_PAGE.replace('<body', '<body onclick="window.pageClicks = (window.pageClicks || 0) + 1"'),
    });
    await t.call('__ombrixPick', 'first');
    await t.call('__ombrixPick', 'second');
    const banners = await t.page.evaluate(() => window.__roots.map((r) => r.root.textContent));
    assert.deepEqual(banners, ['first']);
    await t.page.mouse.click(5, 10);
    assert.deepEqual(await t.sent('picked'), [{ kind: 'picked', selector: '#unread' }]);
    assert.equal(await t.page.evaluate(() => window.pageClicks), undefined);
    assert.equal(await t.page.evaluate(() => window.__roots[0].host.isConnected), false);
    await t.close();
  });

  it('ends with null on Escape, on the page being hidden and after 60 s, each time once', async () => {
    const escape = await openPage(suite, { html: PICK_PAGE, pathname: path });
    await escape.call('__ombrixPick', '');
    assert.equal(await escape.page.evaluate(() => window.__roots[0].root.textContent), 'Click the unread count or badge · Esc cancels');
    await escape.page.keyboard.press('Escape');
    await escape.page.keyboard.press('Escape');
    assert.deepEqual(await escape.sent('picked'), [{ kind: 'picked', selector: null }]);
    await escape.close();

    const timeout = await openPage(suite, { html: PICK_PAGE, pathname: path });
    await timeout.call('__ombrixPick', 'x');
    await timeout.run(59999);
    assert.deepEqual(await timeout.sent('picked'), []);
    await timeout.run(1);
    assert.deepEqual(await timeout.sent('picked'), [{ kind: 'picked', selector: null }]);
    await timeout.close();

    const hidden = await openPage(suite, { html: PICK_PAGE, pathname: path });
    await hidden.call('__ombrixPick', 'x');
    await hidden.page.evaluate(() => window.__setHidden(true));
    assert.deepEqual(await hidden.sent('picked'), [{ kind: 'picked', selector: null }]);
    await hidden.close();
  });

  it('leaves the floating toolbar clickable during a pick', async () => {
    const t = await openPage(suite, { html: PICK_PAGE, pathname: path });
    await t.call('__ombrixPill', { on: true });
    await t.call('__ombrixPick', 'x');
    const home = await t.page.evaluate(() => {
      const { root } = window.__roots.find((r) => r.root.querySelector('.zone'));
      const box = root.querySelector('[data-act=home]').getBoundingClientRect();
      return { x: box.left + box.width / 2 };
    });
    await t.page.mouse.click(home.x, 8);
    assert.deepEqual(await t.sent('picked'), []);
    assert.equal(await t.page.evaluate(() => window.__roots.find((r) => r.root.querySelector('.zone'))
      .root.querySelector('.zone').classList.contains('open')), true);
    await t.page.keyboard.press('Escape');
    assert.deepEqual(await t.sent('picked'), [{ kind: 'picked', selector: null }]);
    await t.close();
  });
});

describe('the link tip', () => {
  const suite = browserSuite();
  const long = `/${'p'.repeat(400)}`;
  const LINKS = `<!doctype html><body style="margin:0;height:3000px">
<a id="web" href="/next" style="display:block;height:30px">web</a>
<a id="script" href="javascript:void 0" style="display:block;height:30px">script</a>
<a id="long" href="${long}" style="display:block;height:30px">long</a>
<p id="plain" style="height:30px">plain</p></body>`;
  const tipView = (t) => t.page.evaluate(() => {
    const found = window.__roots.find((r) => r.root.querySelector('.tip'));
    if (!found) return null;
    const tip = found.root.querySelector('.tip');
    return { on: tip.classList.contains('on'), text: tip.textContent, attached: found.host.isConnected };
  });

  it('shows a web link\'s address, cut to 300 characters, and hides for a script link, plain text or a scroll', async () => {
    const t = await openPage(suite, { html: LINKS, pathname: uniquePath() });
    await t.page.hover('#script');
    assert.equal(await tipView(t), null, 'nothing built for a link without a shown address');
    await t.page.hover('#web');
    assert.deepEqual(await tipView(t), { on: true, text: `${suite.server.origin}/next`, attached: true });
    await t.page.hover('#script');
    assert.equal((await tipView(t)).on, false);
    await t.page.hover('#long');
    const text = (await tipView(t)).text;
    assert.equal(text.length, 301);
    assert.equal(text, `${suite.server.origin}${long}`.slice(0, 300) + '…');
    await t.page.hover('#plain');
    assert.equal((await tipView(t)).on, false);
    await t.page.hover('#web');
    // The mouse leaving the window: a mouse-out with nothing under it.
    await t.page.evaluate(() => document.getElementById('web').dispatchEvent(new MouseEvent('mouseout', { bubbles: true })));
    assert.equal((await tipView(t)).on, false);
    await t.page.hover('#plain');
    await t.page.hover('#web');
    assert.equal((await tipView(t)).on, true);
    await t.page.mouse.wheel(0, 200);
    await until(async () => !(await tipView(t)).on, 'the tip hidden by the scroll');
    assert.ok(await t.page.evaluate(() => window.scrollY > 0));
    await t.close();
  });
});

describe('the first-paint curtain', () => {
  const suite = browserSuite();
  const curtainView = (t) => t.page.evaluate(() => {
    const found = window.__roots.find((r) => r.root.querySelector('.sheet'));
    if (!found) return null;
    const sheet = found.root.querySelector('.sheet');
    return { background: getComputedStyle(sheet).backgroundColor, up: sheet.classList.contains('up'), attached: found.host.isConnected,
      count: window.__roots.filter((r) => r.root.querySelector('.sheet')).length };
  });

  it('paints [300, -1, 20] as rgb(44, 255, 20), ignores a second lowering, and lifts itself after 1.5 s', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixCurtain', [300, -1, 20]);
    await t.call('__ombrixCurtain', [0, 0, 0]);
    assert.deepEqual(await curtainView(t), { background: 'rgb(44, 255, 20)', up: false, attached: true, count: 1 });
    await t.run(1499);
    assert.equal((await curtainView(t)).up, false);
    for (let i = 0; i < 4; i += 1) await t.run(16);
    assert.equal((await curtainView(t)).up, true);
    await t.run(300);
    assert.equal((await curtainView(t)).attached, false);
    await t.close();
  });

  it('fades two frames after a lift and is gone 300 ms after the fade began', async () => {
    const t = await openPage(suite);
    await t.call('__ombrixCurtain', [10, 20, 30]);
    await t.call('__ombrixCurtain', null);
    await t.call('__ombrixCurtain', null);
    assert.equal((await curtainView(t)).up, false);
    await t.run(16);
    assert.equal((await curtainView(t)).up, false, 'one frame is not enough');
    await t.run(16);
    assert.equal((await curtainView(t)).up, true, 'the second frame starts the fade');
    await t.run(280);
    assert.equal((await curtainView(t)).attached, true);
    await t.run(20);
    assert.equal((await curtainView(t)).attached, false);
    await t.close();
  });

  it('is never lowered for a user who prefers reduced motion', async () => {
    const t = await openPage(suite, { context: { reducedMotion: 'reduce' } });
    await t.call('__ombrixCurtain', [10, 20, 30]);
    assert.equal(await curtainView(t), null);
    await t.close();
  });
});
