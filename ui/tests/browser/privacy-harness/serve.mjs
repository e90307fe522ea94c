import { rmSync } from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { entryPagePolicy, launchBrowser, outDir } from '../setup.mjs';
import { serveChrome } from '../server.mjs';
import { buildHarness } from './build.mjs';

// Like serveBuiltChrome, for the harness build (made once per test file, under the program's policy).
export function serveHarnessChrome() {
  const chrome = { server: undefined, browser: undefined };
  const root = path.join(outDir, `privacy-harness-${process.pid}`);
  before(async () => {
    await buildHarness(root);
    chrome.server = await serveChrome({ root, policy: entryPagePolicy() });
    chrome.browser = await launchBrowser();
  });
  after(async () => {
    await chrome.browser?.close();
    await chrome.server?.close();
    rmSync(root, { recursive: true, force: true });
  });
  return chrome;
}
