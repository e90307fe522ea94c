import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle } from './harness.mjs';

describe('the notification interface', () => {
  const suite = browserSuite();

  it('is granted without asking, and the permission query says so for notifications and push', async () => {
    const t = await openPage(suite);
    const seen = await t.page.evaluate(async () => ({
      permission: Notification.permission,
      maxActions: Notification.maxActions,
      requested: await Notification.requestPermission(),
      callback: await new Promise((resolve) => Notification.requestPermission(resolve)),
      query: (await navigator.permissions.query({ name: 'notifications' })).state,
      push: (await navigator.permissions.query({ name: 'push' })).state,
      other: typeof (await navigator.permissions.query({ name: 'geolocation' })).state,
    }));
    assert.deepEqual(seen, {
      permission: 'granted', maxActions: 0, requested: 'granted', callback: 'granted', query: 'granted',
      push: 'granted', other: 'string',
    });
    assert.deepEqual(t.problems, []);
    await t.close();
  });

  it('sends each notification cut to its limits, and fires "show" after the constructor', async () => {
    const t = await openPage(suite);
    const shown = await t.page.evaluate(async () => {
      const events = [];
      const n = new Notification('T'.repeat(250), { body: 'B'.repeat(700), tag: 'g'.repeat(140), silent: 1, data: { a: 1 } });
      n.addEventListener('show', () => events.push('listener'));
      n.onshow = () => events.push('handler');
      events.push('constructed');
      new Notification('quiet', { silent: true });
      await Promise.resolve();
      return { events, fields: [n.title.length, n.body.length, n.tag.length, n.data.a, n.icon] };
    });
    assert.deepEqual(shown.events, ['constructed', 'listener', 'handler']);
    assert.deepEqual(shown.fields, [250, 700, 140, 1, '']);
    const [first, second] = await t.sent('notify');
    assert.equal(first.title, 'T'.repeat(200));
    assert.equal(first.body, 'B'.repeat(600));
    assert.equal(first.tag, 'g'.repeat(128));
    assert.equal(first.silent, false, 'only true asks for silence');
    assert.ok(Number.isInteger(first.id) && first.id >= 0 && first.id < 1000000);
    assert.equal(first.data, undefined);
    assert.deepEqual(second, { kind: 'notify', title: 'quiet', body: '', id: (first.id + 1) % 1000000, silent: true, tag: '' });
    await t.close();
  });

  it('keeps the newest 20: a click on the 21st-oldest does nothing, a click on a kept one fires once', async () => {
    const t = await openPage(suite);
    await t.page.evaluate(() => {
      window.clicks = [];
      for (let i = 0; i < 21; i += 1) {
        const n = new Notification(`n${i}`);
        n.onclick = () => window.clicks.push(i);
      }
    });
    const ids = (await t.sent('notify')).map((m) => m.id);
    await t.call('__ombrixClick', ids[0]);
    await t.call('__ombrixClick', ids[1]);
    await t.call('__ombrixClick', ids[1]);
    await t.call('__ombrixClick', ids[20]);
    assert.deepEqual(await t.page.evaluate(() => window.clicks), [1, 20]);
    await t.close();
  });

  it('counts only live notifications towards the 20: closed and clicked ones make room', async () => {
    const t = await openPage(suite);
    const clicked = await t.page.evaluate(() => {
      const clicks = [];
      const kept = new Notification('kept');
      kept.onclick = () => clicks.push('kept');
      for (let i = 0; i < 50; i += 1) new Notification('passing', { tag: 'p' }).close();
      const gone = new Notification('clicked');
      const goneId = window.__sent.at(-1).msg.id;
      window.__deliver({ ombrix: '__ombrixClick', args: [goneId] });
      for (let i = 0; i < 19; i += 1) new Notification('live');
      const keptId = window.__sent.find((m) => m.msg.title === 'kept').msg.id;
      window.__deliver({ ombrix: '__ombrixClick', args: [keptId] });
      const again = new Notification('again');
      again.onclick = () => clicks.push('again');
      for (let i = 0; i < 20; i += 1) new Notification('newer');
      window.__deliver({ ombrix: '__ombrixClick', args: [window.__sent.find((m) => m.msg.title === 'again').msg.id] });
      return clicks;
    });
    assert.deepEqual(clicked, ['kept']);
    await t.close();
  });

  it('takes only a whole number as the clicked notification', async () => {
    const t = await openPage(suite);
    await t.page.evaluate(() => {
      window.clicks = 0;
      new Notification('x').onclick = () => { window.clicks += 1; };
    });
    const [{ id }] = await t.sent('notify');
    for (const wrong of [String(id), id + 0.5, null, [id]]) await t.call('__ombrixClick', wrong);
    assert.equal(await t.page.evaluate(() => window.clicks), 0);
    await t.call('__ombrixClick', id);
    assert.equal(await t.page.evaluate(() => window.clicks), 1);
    await t.close();
  });

  it('runs the click inside the program\'s call, and a page calling it itself waits for its task to end', async () => {
    const t = await openPage(suite);
    const order = await t.page.evaluate(async () => {
      const log = [];
      const n = new Notification('x');
      n.onclick = () => log.push('click');
      const id = window.__sent.at(-1).msg.id;
      log.push('called');
      window.__deliver({ ombrix: '__ombrixClick', args: [id] });
      log.push('after the program');
      return log;
    });
    assert.deepEqual(order, ['called', 'click', 'after the program']);
    await t.close();
  });

  it('closes once: "close" fires once, and only a tagged notification tells the program', async () => {
    const t = await openPage(suite);
    const closes = await t.page.evaluate(() => {
      let count = 0;
      const tagged = new Notification('a', { tag: 't1' });
      const plain = new Notification('b');
      tagged.onclose = () => { count += 1; };
      plain.addEventListener('close', () => { count += 10; });
      tagged.close();
      tagged.close();
      plain.close();
      return count;
    });
    assert.equal(closes, 11);
    const [tagged] = await t.sent('notify');
    assert.deepEqual(await t.sent('closeNotify'), [{ kind: 'closeNotify', tag: 't1', id: tagged.id }]);
    await t.close();
  });

  it('catches a handler that throws, so the listeners after it still run', async () => {
    const t = await openPage(suite);
    const ran = await t.page.evaluate(() => {
      let listener = false;
      const n = new Notification('x', { tag: 'a' });
      n.addEventListener('close', () => { listener = true; });
      n.onclose = () => { throw new Error('page bug'); };
      n.close();
      return listener;
    });
    assert.equal(ran, true);
    await t.close();
  });

  it('wraps its numbers from 999,999 to 0', async () => {
    // The first number is drawn at random; this draw makes it 999,998.
    const t = await openPage(suite, { before: 'Math.random = () => 0.999998;' });
    await t.page.evaluate(() => { for (let i = 0; i < 3; i += 1) new Notification('n'); });
    assert.deepEqual((await t.sent('notify')).map((m) => m.id), [999999, 0, 1]);
    await t.close();
  });

  it('sends a service worker\'s notification with its data only up to 2,048 characters, and never a number', async () => {
    const t = await openPage(suite);
    await t.page.evaluate(async () => {
      const show = ServiceWorkerRegistration.prototype.showNotification;
      const cyclic = {};
      cyclic.self = cyclic;
      await show.call(null, 'small', { body: 'b', data: { url: '/x' } });
      await show.call(null, 'large', { data: 'x'.repeat(2047) });
      await show.call(null, 'edge', { data: 'x'.repeat(2046) });
      await show.call(null, 'cyclic', { data: cyclic });
    });
    const sent = await t.sent('notify');
    assert.deepEqual(sent.map((m) => [m.title, m.data?.length, 'id' in m]), [
      ['small', 12, false], ['large', undefined, false], ['edge', 2048, false], ['cyclic', undefined, false],
    ]);
    assert.equal(sent[0].data, '{"url":"/x"}');
    await t.close();
  });

  it('lets the page replace Notification itself', async () => {
    const t = await openPage(suite);
    const replaced = await t.page.evaluate(() => {
      const mine = function Mine() {};
      window.Notification = mine;
      return window.Notification === mine;
    });
    assert.equal(replaced, true);
    await settle(t.page);
    await t.close();
  });
});
