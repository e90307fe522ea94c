import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, darkPagesSheet, openPage, pageScript, settle, uniquePath } from './harness.mjs';

describe('the page script on a strict page', () => {
  const suite = browserSuite();

  it('runs every feature without one policy violation under self-only scripts and styles and Trusted Types', async () => {
    suite.server.pages.set('/strict.css', { body: darkPagesSheet(), type: 'text/css' });
    suite.server.pages.set('/strict-icon.svg', {
      body: '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>',
      type: 'image/svg+xml',
    });
    const t = await openPage(suite, {
      pathname: uniquePath(),
      fill: { unread: '.count' },
      context: { colorScheme: 'dark' },
      headers: {
        'content-security-policy': "default-src 'self'; script-src 'self'; style-src 'self'; require-trusted-types-for 'script'; trusted-types 'none'",
      },
      html: `<!doctype html><html><head><link rel="stylesheet" href="/strict.css"><link rel="icon" href="/strict-icon.svg"></head>
<body><a id="link" href="/elsewhere">a link</a><span class="count">4</span><textarea id="field"></textarea></body></html>`,
    });
    await t.page.evaluate(() => {
      new Notification('hello', { body: 'there', tag: 't' }).close();
      navigator.setAppBadge(2);
    });
    await t.call('__ombrixPill', { on: true, zoom: 1.1, note: 'a note', away: { host: 'a.example', full: 'https://a.example/' } });
    await t.call('__ombrixSlide', 800, 700, 100, 0, 50, 0);
    await t.call('__ombrixCurtain', [1, 2, 3]);
    await t.page.hover('#link');
    await t.page.type('#field', 'x');
    await t.call('__ombrixPick', 'pick');
    await t.page.mouse.move(5, 5);
    await t.page.keyboard.press('Escape');
    await t.run(5000);
    await settle(t.page);
    const kinds = new Set((await t.sent()).map((m) => m.kind));
    for (const kind of ['notify', 'closeNotify', 'unread', 'pill', 'caps', 'draft', 'picked', 'ownDark']) assert.ok(kinds.has(kind), kind);
    assert.deepEqual(await t.page.evaluate(() => window.__violations), []);
    assert.deepEqual(t.problems, []);
    await t.close();
  });
});

describe('the script itself', () => {
  const suite = browserSuite();

  it('does nothing the second time it runs in one document', async () => {
    const t = await openPage(suite);
    const again = await t.page.evaluate((script) => {
      const before = window.Notification;
      (0, eval)(script);
      new Notification('once');
      return window.Notification === before;
    }, pageScript());
    assert.equal(again, true);
    await settle(t.page);
    assert.equal((await t.sent('notify')).length, 1);
    assert.equal((await t.sent('caps')).length, 1);
    await t.close();
  });

  it('works the same while the page has replaced call, apply, Map lookups and print', async () => {
    // The fake clock and the test's own calls with arguments need call and apply: real timers here (nothing
    // waits on them), and the built-ins are broken only between the page's two functions.
    const t = await openPage(suite, {
      pathname: uniquePath(), clock: false,
      html: `<!doctype html><body><script>
const kept = [Function.prototype.call, Function.prototype.apply, Map.prototype.get, window.print];
const broken = function broken() { throw new Error('replaced by the page'); };
window.breakBuiltins = () => {
  Function.prototype.call = broken;
  Function.prototype.apply = broken;
  Map.prototype.get = broken;
  window.print = broken;
};
window.restoreBuiltins = () => {
  [Function.prototype.call, Function.prototype.apply, Map.prototype.get, window.print] = kept;
};
window.clicks = 0;
</script></body>`,
    });
    await t.page.evaluate(() => {
      window.breakBuiltins();
      const n = new Notification('x', { tag: 't' });
      n.addEventListener('click', () => { window.clicks += 1; });
      navigator.setAppBadge(4);
      const id = window.__sent.at(-2).msg.id;
      window.__deliver({ ombrix: '__ombrixClick', args: [id] });
      window.__deliver({ ombrix: '__ombrixPill', args: [{ on: true, note: 'n' }] });
      window.__deliver({ ombrix: '__ombrixPick', args: ['p'] });
    });
    await t.page.keyboard.press('Escape');
    await t.page.keyboard.press('Control+Digit3');
    await t.page.evaluate(() => window.restoreBuiltins());
    await settle(t.page);
    assert.equal(await t.page.evaluate(() => window.clicks), 1);
    assert.deepEqual((await t.sent('unread')).map((m) => m.n), [4]);
    assert.deepEqual((await t.sent('picked')).map((m) => m.selector), [null]);
    assert.deepEqual((await t.sent('shortcut')).map((m) => m.combo).filter((c) => !/hold|release/.test(c)), ['mod+3']);
    assert.equal(await t.page.evaluate(() => window.__roots.filter((r) => r.root.querySelector('.zone')).length), 1);
    assert.deepEqual(t.problems, []);
    await t.close();
  });

  it('tells its capabilities once per load in the top frame only', async () => {
    const frame = uniquePath();
    suite.server.pages.set(frame, { body: '<!doctype html><body></body>' });
    const t = await openPage(suite, { pathname: uniquePath(), html: `<!doctype html><body><iframe src="${frame}"></iframe></body>` });
    const caps = await t.sent('caps');
    assert.deepEqual(caps, [{ kind: 'caps', rtc: true, pk: true }]);
    const child = t.page.frames().find((f) => f.url().endsWith(frame));
    assert.deepEqual(await child.evaluate(() => window.__sent.map((m) => m.msg.kind).filter((k) => k === 'caps' || k === 'pill')), []);
    await t.close();
  });
});
