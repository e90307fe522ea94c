import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, darkPagesSheet, openPage, settle, uniquePath, until } from './harness.mjs';

describe('capture', () => {
  const suite = browserSuite();

  it('sends nothing for a refused camera, and leaves the page its own rejection', async () => {
    const t = await openPage(suite);
    const answer = await t.page.evaluate(() => navigator.mediaDevices.getUserMedia({ video: { deviceId: { exact: 'none' } } })
      .then(() => 'granted', (error) => error.name));
    assert.equal(answer, 'OverconstrainedError');
    await settle(t.page);
    assert.deepEqual(await t.sent('capture'), []);
    await t.close();
  });

  it('tells a live camera at once, and its end at the next poll within 5 s', async () => {
    const t = await openPage(suite);
    const same = await t.page.evaluate(async () => {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true, audio: true });
      window.stream = stream;
      return stream instanceof MediaStream;
    });
    assert.equal(same, true);
    await until(async () => (await t.sent('capture')).length === 1, 'capture on');
    assert.deepEqual(await t.sent('capture'), [{ kind: 'capture', on: true, screen: false, sub: 0 }]);
    await t.run(5000);
    assert.equal((await t.sent('capture')).length, 1, 'the top frame tells only changes');
    await t.page.evaluate(() => window.stream.getTracks().forEach((track) => track.stop()));
    await t.run(4999);
    assert.equal((await t.sent('capture')).length, 1);
    await t.run(1);
    assert.deepEqual((await t.sent('capture')).at(-1), { kind: 'capture', on: false, screen: false, sub: 0 });
    await t.run(20000);
    assert.equal((await t.sent('capture')).length, 2, 'no poll without tracks');
    await t.close();
  });

  it('repeats "on" from a frame at every poll, under the frame\'s own number', async () => {
    const frame = uniquePath();
    suite.server.pages.set(frame, { body: '<!doctype html><body>frame</body>' });
    const t = await openPage(suite, { pathname: uniquePath(), html: `<!doctype html><body><iframe src="${frame}"></iframe></body>` });
    const child = await until(() => t.page.frames().find((f) => f.url().endsWith(frame)), 'the frame');
    await child.waitForLoadState();
    await child.evaluate(() => navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { window.stream = s; }));
    const frameSent = () => child.evaluate(() => window.__sent.filter((m) => m.msg.kind === 'capture').map((m) => m.msg));
    await until(async () => (await frameSent()).length === 1, 'capture on');
    await t.run(5000);
    await t.run(5000);
    const sent = await frameSent();
    assert.equal(sent.length, 3);
    assert.ok(sent.every((m) => m.on === true && m.sub > 0 && m.sub === sent[0].sub));
    assert.deepEqual(await t.sent('capture'), []);
    await t.close();
  });
});

describe('drafts', () => {
  const suite = browserSuite();
  const FIELDS = `<!doctype html><body><textarea id="area"></textarea><input id="filter" type="text">
<input id="search" type="search"><input id="secret" type="password"><div id="editor" contenteditable="true"></div>
<textarea id="chat"></textarea><script>
document.getElementById('chat').addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); e.target.value = ''; } });
</script></body>`;
  const drafts = async (t) => (await t.sent('draft')).map((m) => m.on);

  it('tells the first character at once, and the emptied field 2 s after the last input', async () => {
    const t = await openPage(suite, { html: FIELDS, pathname: uniquePath() });
    await t.page.type('#area', 'h');
    assert.deepEqual(await t.sent('draft'), [{ kind: 'draft', on: true, sub: 0 }]);
    await t.page.keyboard.press('Backspace');
    await t.run(1999);
    assert.deepEqual(await drafts(t), [true]);
    await t.run(1);
    assert.deepEqual(await drafts(t), [true, false]);
    await t.close();
  });

  it('tells a chat box that empties itself on Enter 300 ms after, even while typing kept a later check', async () => {
    const t = await openPage(suite, { html: FIELDS, pathname: uniquePath() });
    await t.page.type('#chat', 'hello');
    await t.page.keyboard.press('Enter');
    await t.run(299);
    assert.deepEqual(await drafts(t), [true]);
    await t.run(1);
    assert.deepEqual(await drafts(t), [true, false]);
    await t.close();
  });

  it('never counts a search box or a password, and counts an editable element by its visible text', async () => {
    const t = await openPage(suite, { html: FIELDS, pathname: uniquePath() });
    await t.page.type('#search', 'query');
    await t.page.type('#secret', 'hunter2');
    await t.run(3000);
    assert.deepEqual(await drafts(t), []);
    await t.page.type('#editor', 'x');
    assert.deepEqual(await drafts(t), [true]);
    await t.close();
  });

  it('counts a one-line input only while it is the last field typed into', async () => {
    const t = await openPage(suite, { html: FIELDS, pathname: uniquePath() });
    await t.page.type('#filter', 'a');
    await t.page.type('#area', 'b');
    await t.page.keyboard.press('Backspace');
    await t.run(2000);
    assert.deepEqual(await drafts(t), [true, false]);
    await t.close();
  });
});

describe('the own dark theme', () => {
  const suite = browserSuite();
  const dark = { colorScheme: 'dark' };
  const page = (style, body = '') => `<!doctype html><html><head><link rel="stylesheet" href="/dark-pages.css">
<link rel="stylesheet" href="${style}"><script>// waits for the sheets, and so does the document's load</script></head>
<body>${body}</body></html>`;
  const withStyle = (css) => {
    const file = uniquePath('.css');
    suite.server.pages.set(file, { body: css, type: 'text/css' });
    return file;
  };
  const own = (t) => t.page.evaluate(() => document.documentElement.hasAttribute('data-ombrix-own'));

  it('keeps a near-black page as it is and says so once; its light theme then turns the inversion on', async () => {
    suite.server.pages.set('/dark-pages.css', { body: darkPagesSheet(), type: 'text/css' });
    const css = withStyle('body { margin: 0; background: #111214; min-height: 100vh; } body.light { background: #fafafa; }');
    const t = await openPage(suite, { html: page(css), pathname: uniquePath(), context: dark });
    assert.deepEqual(await t.sent('ownDark'), [{ kind: 'ownDark', on: true }]);
    assert.equal(await own(t), true);
    await t.run(2000);
    assert.equal((await t.sent('ownDark')).length, 1);
    await t.page.evaluate(() => document.body.classList.add('light'));
    await settle(t.page);
    await t.run(299);
    assert.equal((await t.sent('ownDark')).length, 1);
    await t.run(1);
    assert.deepEqual((await t.sent('ownDark')).map((m) => m.on), [true, false]);
    assert.equal(await own(t), false);
    await t.close();
  });

  it('checks again 300 ms after the page moves in its history, as single-page apps switch themes', async () => {
    suite.server.pages.set('/dark-pages.css', { body: darkPagesSheet(), type: 'text/css' });
    const css = withStyle('body { margin: 0; min-height: 100vh; background: #fff; }');
    const darkCss = withStyle('body { background: #000 !important; }');
    const t = await openPage(suite, { html: page(css), pathname: uniquePath(), context: dark });
    // Past the checks after the load.
    await t.run(2000);
    assert.deepEqual((await t.sent('ownDark')).map((m) => m.on), [false]);
    await t.page.evaluate((href) => new Promise((resolve) => {
      const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href });
      link.onload = resolve;
      document.head.append(link);
    }), darkCss);
    await t.run(2000);
    assert.deepEqual((await t.sent('ownDark')).map((m) => m.on), [false], 'a new stylesheet alone is not watched');
    await t.page.evaluate(() => history.pushState({}, '', '#dark'));
    await t.run(299);
    assert.equal((await t.sent('ownDark')).length, 1);
    await t.run(1);
    assert.deepEqual((await t.sent('ownDark')).map((m) => m.on), [false, true]);
    await t.close();
  });

  it('takes the largest layer covering half the window before the body', async () => {
    suite.server.pages.set('/dark-pages.css', { body: darkPagesSheet(), type: 'text/css' });
    const css = withStyle('body { margin: 0; background: #fff; } #app { height: 100vh; background: oklch(0.2 0.02 260); }');
    const t = await openPage(suite, { html: page(css, '<div id="app"></div>'), pathname: uniquePath(), context: dark });
    assert.deepEqual(await t.sent('ownDark'), [{ kind: 'ownDark', on: true }]);
    await t.close();
  });

  it('counts a page transparent all the way up that declares a dark colour scheme as dark', async () => {
    suite.server.pages.set('/dark-pages.css', { body: darkPagesSheet(), type: 'text/css' });
    const css = withStyle(':root { color-scheme: dark; }');
    const t = await openPage(suite, { html: page(css), pathname: uniquePath(), context: dark });
    assert.deepEqual(await t.sent('ownDark'), [{ kind: 'ownDark', on: true }]);
    await t.close();
  });

  it('lets a light page be inverted, and says nothing without the dark preference', async () => {
    suite.server.pages.set('/dark-pages.css', { body: darkPagesSheet(), type: 'text/css' });
    const css = withStyle('body { background: #fff; }');
    const light = await openPage(suite, { html: page(css), pathname: uniquePath(), context: dark });
    assert.deepEqual(await light.sent('ownDark'), [{ kind: 'ownDark', on: false }]);
    assert.equal(await own(light), false);
    await light.close();
    const css2 = withStyle('body { background: #000; }');
    const none = await openPage(suite, { html: page(css2), pathname: uniquePath(), context: { colorScheme: 'light' } });
    await none.run(2000);
    assert.deepEqual(await none.sent('ownDark'), []);
    await none.close();
  });
});
