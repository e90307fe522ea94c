import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle, uniquePath, until } from './harness.mjs';

const square = (colour) => `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="16"><rect width="32" height="16" fill="${colour}"/></svg>`;
const svgData = (colour) => `data:image/svg+xml,${encodeURIComponent(square(colour))}`;
// The colour at a point of a sent icon, read back by the browser.
const pixel = (page, url, x = 32, y = 32) => page.evaluate(([u, px, py]) => new Promise((resolve) => {
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 64;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    resolve([image.width, image.height, ...context.getImageData(px, py, 1, 1).data]);
  };
  image.onerror = () => resolve(null);
  image.src = u;
}), [url, x, y]);

describe('the site icon', () => {
  const suite = browserSuite();

  it('draws the own /favicon.ico when the page names no icon, 64 by 64 with the picture centred', async () => {
    suite.server.pages.set('/favicon.ico', { body: square('#ff0000'), type: 'image/svg+xml' });
    const u = await openPage(suite, { pathname: uniquePath() });
    const [icon] = await until(async () => (await u.sent('favicon')).length && u.sent('favicon'), 'the icon');
    assert.match(icon.url, /^data:image\/png;base64,/);
    // 32 by 16 scaled to 64 by 32, centred: red in the middle, clear above.
    assert.deepEqual(await pixel(u.page, icon.url), [64, 64, 255, 0, 0, 255]);
    assert.deepEqual((await pixel(u.page, icon.url, 32, 4)).slice(2), [0, 0, 0, 0]);
    suite.server.pages.delete('/favicon.ico');
    await u.close();
  });

  it('sends nothing when neither the page\'s icon nor its own /favicon.ico loads', async () => {
    const t = await openPage(suite, {
      pathname: uniquePath(), html: '<!doctype html><head><link rel="icon" href="/missing.png"></head><body></body>',
    });
    await t.page.evaluate(() => new Promise((resolve) => {
      // Both loads fail before this one does, in order.
      const image = new Image();
      image.onerror = resolve;
      image.src = '/missing-too.png';
    }));
    await settle(t.page);
    assert.deepEqual(await t.sent('favicon'), []);
    await t.close();
  });

  it('falls back to the own icon when another origin\'s icon may not be read', async () => {
    const other = suite.server.origin.replace('127.0.0.1', 'localhost');
    suite.server.pages.set('/favicon.ico', { body: square('#00ff00'), type: 'image/svg+xml' });
    suite.server.pages.set('/foreign.svg', { body: square('#0000ff'), type: 'image/svg+xml' });
    const t = await openPage(suite, {
      pathname: uniquePath(), html: `<!doctype html><head><link rel="icon" href="${other}/foreign.svg"></head><body></body>`,
    });
    const [icon] = await until(async () => (await t.sent('favicon')).length && t.sent('favicon'), 'the icon');
    assert.deepEqual((await pixel(t.page, icon.url)).slice(2), [0, 255, 0, 255]);
    suite.server.pages.delete('/favicon.ico');
    await t.close();
  });

  it('sends at most one icon per 1.2 s for a page that swaps it every 100 ms, and the last one in the end', async () => {
    const colours = Array.from({ length: 30 }, (_, i) => `rgb(${i * 8}, 0, 255)`);
    const t = await openPage(suite, {
      pathname: uniquePath(),
      html: `<!doctype html><head><link rel="icon" href="${svgData(colours[0])}"></head><body><script>
const colours = ${JSON.stringify(colours.map(svgData))};
let i = 0;
const timer = setInterval(() => {
  i += 1;
  document.querySelector('link').href = colours[i];
  if (i === colours.length - 1) clearInterval(timer);
}, 100);
</script></body>`,
    });
    for (let i = 1; i < colours.length; i += 1) {
      await t.run(100);
      await settle(t.page);
    }
    const last = [(colours.length - 1) * 8, 0, 255, 255];
    await until(async () => {
      const sent = await t.sent('favicon');
      const colour = (await pixel(t.page, sent.at(-1).url)).slice(2);
      if (JSON.stringify(colour) === JSON.stringify(last)) return true;
      await t.run(100);
      return false;
    }, 'the last icon');
    const times = (await t.sentAt('favicon')).map((m) => m.at);
    for (let i = 1; i < times.length; i += 1) assert.ok(times[i] - times[i - 1] >= 1200, `${times}`);
    assert.ok(times.length <= 4, `${times.length} icons for 2.9 s of swaps`);
    await t.close();
  });
});

describe('the unread counter', () => {
  const suite = browserSuite();
  const COUNTS = `<!doctype html><body><div id="list"><span class="badge">3</span><span class="badge"></span>
<span class="badge">12 new</span><span class="badge" aria-label="7 unread"> </span></div><p id="elsewhere">x</p></body>`;

  it('adds each match\'s number, else its label\'s, else 1; and counts again a second after a change', async () => {
    const t = await openPage(suite, { html: COUNTS, pathname: uniquePath(), fill: { unread: '.badge' } });
    assert.deepEqual(await t.sent('unread'), [{ kind: 'unread', n: 23 }]);
    await t.page.evaluate(() => { document.querySelector('.badge').textContent = '5'; });
    await settle(t.page);
    await t.run(999);
    assert.equal((await t.sent('unread')).length, 1);
    await t.run(1);
    assert.deepEqual((await t.sent('unread')).map((m) => m.n), [23, 25]);
    // Text outside the lowest element holding the matches is not watched; a new match anywhere is.
    await t.page.evaluate(() => { document.getElementById('elsewhere').textContent = 'y 9'; });
    await t.run(1000);
    assert.equal((await t.sent('unread')).length, 2);
    await t.page.evaluate(() => {
      const badge = document.createElement('b');
      badge.className = 'badge';
      badge.textContent = '100';
      document.body.append(badge);
    });
    await settle(t.page);
    await t.run(1000);
    assert.deepEqual((await t.sent('unread')).map((m) => m.n), [23, 25, 125]);
    await t.close();
  });

  it('sends null once for a rule that matches nothing, and nothing for a rule the engine rejects', async () => {
    const none = await openPage(suite, { html: COUNTS, pathname: uniquePath(), fill: { unread: '.nothing-here' } });
    await none.page.evaluate(() => { document.body.append(document.createElement('div')); });
    await settle(none.page);
    await none.run(2000);
    assert.deepEqual(await none.sent('unread'), [{ kind: 'unread', n: null }]);
    await none.close();
    const rejected = await openPage(suite, { html: COUNTS, pathname: uniquePath(), fill: { unread: '[[' } });
    await rejected.run(2000);
    assert.deepEqual(await rejected.sent('unread'), []);
    assert.deepEqual(rejected.problems, []);
    await rejected.close();
  });

  it('watches text on the whole page for an ":empty" rule', async () => {
    const t = await openPage(suite, {
      html: '<!doctype html><body><div><i class="dot"></i></div><p id="far"><i class="dot">x</i></p></body>', pathname: uniquePath(),
      fill: { unread: 'i.dot:empty' },
    });
    // Emptied text outside the one match's parent makes a second match.
    await t.page.evaluate(() => { document.querySelector('#far i').firstChild.data = ''; });
    await settle(t.page);
    await t.run(1000);
    assert.deepEqual((await t.sent('unread')).map((m) => m.n), [1, 2]);
    await t.close();
  });

  it('stays off without a rule', async () => {
    const t = await openPage(suite, { html: COUNTS, pathname: uniquePath() });
    await t.run(2000);
    assert.deepEqual(await t.sent('unread'), []);
    await t.close();
  });
});

describe('the Badging API', () => {
  const suite = browserSuite();
  it('reports the page\'s badge as its own count', async () => {
    const t = await openPage(suite);
    const answers = await t.page.evaluate(async () => {
      const out = [];
      for (const value of [undefined, 2.7, -1, 'a word', 250000, 0, Infinity]) {
        out.push(String(await (value === undefined ? navigator.setAppBadge() : navigator.setAppBadge(value))));
      }
      out.push(String(await navigator.clearAppBadge()));
      return out;
    });
    assert.deepEqual(answers, Array(8).fill('undefined'));
    assert.deepEqual((await t.sent('unread')).map((m) => m.n), [1, 2, 0, 0, 99999, 0, 0, 0]);
    await t.close();
  });
});
