import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { startCore, simPath } from './core.mjs';
import { launchBrowser, outputPath, watchPage } from './setup.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const feedServer = path.join(here, '..', '..', '..', 'tests', 'scenarios', 'serve_feed.py');

// A signed feed on 127.0.0.1 offering 0.2.0, and the driver's options that trust it.
async function startFeed() {
  const child = spawn('python3', [feedServer, simPath], { stdio: ['pipe', 'pipe', 'inherit'] });
  const first = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`the feed server ended (${code}) before it served`)));
  });
  return {
    options: JSON.parse(first),
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
    },
  };
}

describe('the update note against the real core', { skip: simPath ? false : 'OMBRIX_SIM names no ombrix-sim' }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it('shows "Restart to update" once a check in About finds a signed update, and restarting installs it', async () => {
    const feed = await startFeed();
    const core = await startCore({ args: feed.options });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
      const problems = await watchPage(page);
      await page.goto(core.origin + '/', { waitUntil: 'load' });
      await page.locator('.sidebar').waitFor();
      const note = page.locator('.sidebar').getByRole('button', { name: 'Restart to update' });
      assert.equal(await note.count(), 0);

      core.send({ event: { tray: 'pick', item: 'settings' } });
      await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
      await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'About' }).click();
      await page.getByRole('button', { name: 'Check for updates' }).click();
      await note.waitFor({ timeout: 60_000 });
      assert.match((await note.getAttribute('title')) ?? '', /Ombrix 0\.2\.0 is ready/);
      await page.screenshot({ path: outputPath('update-note-core.png') });

      // What the page reports after this is the core going away under it.
      assert.deepEqual(problems, []);
      await note.click();
      // Installing on demand starts the installer and ends the program; the minute only ends a hang.
      let hang;
      const code = await Promise.race([
        core.exited,
        new Promise((resolve, reject) => {
          hang = setTimeout(() => {
            const last = core.lines.slice(-8).map((l) => JSON.stringify(l).slice(0, 300)).join('\n  ');
            reject(new Error(`ombrix-sim did not end after the install; its last lines:\n  ${last}`));
          }, 60_000);
        }),
      ]).finally(() => clearTimeout(hang));
      assert.equal(code, 0);
      assert.equal(core.invoked('install_update').length, 1);
    } finally {
      await core.stop();
      await feed.stop();
    }
  });
});
