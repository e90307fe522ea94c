import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, it } from 'node:test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserSuite, openPage, uniquePath, until } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tool = process.env.OMBRIX_PAGE_SCRIPT_TOOL ?? path.join(here, '../../build/tests/ombrix-page-script');
const errorPage = () => execFileSync(tool, ['--error-page'], { encoding: 'utf8' });
const DETAILS = 'Address: mail.example.com:8443\nProblem: certificate expired\nIssuer: CN=Example Root';

// The error page of a refused certificate, as a service view shows it: Copy details puts the details on the
// clipboard with the asynchronous clipboard where the page has it, else through the selection.
describe('the error page of a refused certificate', () => {
  const suite = browserSuite();

  for (const [name, before] of [
    ['with the asynchronous clipboard', ''],
    ['without it', 'delete Navigator.prototype.clipboard;'],
  ]) {
    it(`copies the details ${name}`, async () => {
      const t = await openPage(suite, {
        pathname: uniquePath(), html: errorPage(), script: false, clock: false, before,
        context: { permissions: ['clipboard-read', 'clipboard-write'] },
      });
      try {
        assert.equal(await t.page.evaluate(() => 'clipboard' in navigator), before === '');
        assert.equal(await t.page.textContent('#d'), DETAILS);
        await t.page.click('button');
        await until(async () => (await t.page.textContent('button')) === 'Copied', 'the button to say Copied');
        const reader = await t.context.newPage();
        const blank = uniquePath();
        suite.server.pages.set(blank, { body: '<!doctype html><title>r</title>' });
        await reader.goto(suite.server.origin + blank);
        assert.equal(await reader.evaluate(() => navigator.clipboard.readText()), DETAILS);
        assert.deepEqual(t.problems, []);
      } finally {
        await t.close();
      }
    });
  }
});
