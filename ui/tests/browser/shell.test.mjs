import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { distDir, entryPagePolicy, outputPath, serveBuiltChrome, watchPage } from './setup.mjs';

const PANEL_CHUNKS = ['Settings', 'AddService', 'ServiceDetails', 'Downloads'];

describe('the built chrome under its content security policy', () => {
  const chrome = serveBuiltChrome();

  async function openChrome() {
    const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const problems = await watchPage(page);
    const response = await page.goto(chrome.server.origin + '/', { waitUntil: 'networkidle' });
    return { page, problems, response };
  }

  it('contains no code that writes inline styles', () => {
    const scripts = readdirSync(path.join(distDir, 'assets')).filter((f) => f.endsWith('.js'));
    assert.ok(scripts.length > 0);
    for (const file of scripts) {
      const code = readFileSync(path.join(distDir, 'assets', file), 'utf8');
      assert.doesNotMatch(code, /createElement\(\s*["'`]style["'`]/, `${file} creates <style> elements`);
      assert.doesNotMatch(code, /setAttribute\(\s*["'`]style["'`]/, `${file} writes style attributes`);
    }
  });

  it('shows the shell with its stylesheet applied and nothing refused', async () => {
    const { page, problems, response } = await openChrome();
    assert.equal(response.headers()['content-security-policy'], entryPagePolicy());
    await page.getByText('Ombrix', { exact: true }).waitFor();
    assert.equal(await page.title(), 'Ombrix');
    const columns = await page.locator('.shell').evaluate((el) => getComputedStyle(el).gridTemplateColumns);
    assert.match(columns, /^232px /, 'the main stylesheet did not apply');
    const icon = page.locator('.brand-icon');
    assert.ok(await icon.evaluate((img) => img.complete && img.naturalWidth > 0), 'the icon did not load');
    await page.screenshot({ path: outputPath('chrome-shell.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('fetches each panel as a chunk of its own when it is pointed at, under the policy', async () => {
    const { page, problems } = await openChrome();
    // Listened for before the pointing: the page asks for the files from later tasks, which a busy machine may
    // run after the pointing has returned.
    const fetched = PANEL_CHUNKS.flatMap((chunk) =>
      ['js', 'css'].map((ext) =>
        page
          .waitForResponse((r) => new RegExp(`^/assets/${chunk}-[\\w-]+\\.${ext}$`).test(new URL(r.url()).pathname) && r.ok())
          .catch(() => assert.fail(`${chunk}'s ${ext === 'js' ? 'script' : 'styles'} never came`)),
      ),
    );
    await page.evaluate((names) => {
      for (const name of names) {
        const button = document.createElement('button');
        button.dataset.warm = name;
        document.body.append(button);
        button.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
      }
    }, ['settings', 'add', 'details', 'downloads']);
    await Promise.all(fetched);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('refuses an inline style, so the watch above would have seen one', async () => {
    const { page, problems } = await openChrome();
    await page.evaluate(() => {
      const style = document.createElement('style');
      style.textContent = 'body { color: red; }';
      document.head.append(style);
    });
    // The refusal is reported from a later task of the page; the half minute only ends a hang.
    const hang = Date.now() + 30_000;
    while (!problems.some((p) => p.startsWith('policy: style-src')) && Date.now() < hang) {
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
    assert.ok(
      problems.some((p) => p.startsWith('policy: style-src')),
      `no refusal recorded: ${JSON.stringify(problems)}`,
    );
    await page.close();
  });
});
