import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle, uniquePath } from './harness.mjs';

describe('a download tried again in its page', () => {
  const suite = browserSuite();
  const asked = [];
  const file = (name) => {
    const pathname = uniquePath(`/${name}`);
    suite.server.pages.set(pathname, () => {
      asked.push(pathname);
      return { body: `bytes of ${name}`, type: 'application/octet-stream' };
    });
    return pathname;
  };

  // The first download the page starts after `act`, or a failure when none starts.
  const firstDownload = async (t, act) => {
    const started = t.page.waitForEvent('download', { timeout: 30000 });
    await act();
    const download = await started;
    await download.path();
    return download;
  };

  it('is started by the page while it shows the download origin, and not at all from another origin', async () => {
    const t = await openPage(suite, { pathname: uniquePath() });
    const origin = suite.server.origin;
    const elsewhere = file('elsewhere.bin');
    const wanted = file('wanted.bin');
    // Another origin than the page's, whichever side says it: nothing is asked for.
    const otherOrigin = origin.replace('127.0.0.1', 'localhost');
    const download = await firstDownload(t, async () => {
      await t.call('__ombrixDownloadAgain', origin + elsewhere, otherOrigin);
      await t.call('__ombrixDownloadAgain', otherOrigin + elsewhere, origin);
      await t.call('__ombrixDownloadAgain', origin + elsewhere);
      await settle(t.page);
      await t.call('__ombrixDownloadAgain', origin + wanted, origin);
    });
    assert.equal(download.url(), origin + wanted);
    assert.deepEqual(asked.filter((p) => p === elsewhere), []);
    assert.equal(await t.page.evaluate(() => document.querySelectorAll('a').length), 0, 'the link is gone again');
    assert.deepEqual(t.problems, []);
    await t.close();
  });

  it('still starts on a page that replaced the functions the link is made with', async () => {
    const t = await openPage(suite, {
      pathname: uniquePath(),
      html: `<!doctype html><body><script>
        Document.prototype.createElement = () => { throw new Error('no'); };
        HTMLElement.prototype.click = () => {};
        Object.defineProperty(HTMLAnchorElement.prototype, 'href', { set() {}, get() { return ''; } });
        Element.prototype.append = () => {};
        Object.defineProperty(Document.prototype, 'body', { get() { return null; } });
      </script></body>`,
    });
    const wanted = file('despite.bin');
    const download = await firstDownload(t, () => t.call('__ombrixDownloadAgain', suite.server.origin + wanted, suite.server.origin));
    assert.equal(download.url(), suite.server.origin + wanted);
    await t.close();
  });
});
