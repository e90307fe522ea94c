// Where the browser tests find the built chrome, the policy the program serves it with, and the browser.
// ctest passes all of these; the defaults serve a local `npm run build`.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { serveChrome } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, '../..');

export const distDir = path.resolve(process.env.OMBRIX_UI_DIST ?? path.join(uiDir, 'dist'));
export const outDir = path.resolve(process.env.OMBRIX_TEST_OUT ?? path.join(os.tmpdir(), 'ombrix-browser-tests'));
const policyFile = path.resolve(
  process.env.OMBRIX_CSP_FILE ?? path.join(uiDir, '../src/chrome/testdata/entry-page-policy.txt'),
);

export function entryPagePolicy() {
  const text = readFileSync(policyFile, 'utf8').trim();
  if (!text.includes("default-src 'self'")) throw new Error(`${policyFile} holds no content security policy`);
  return text;
}

export function requireBuild() {
  if (!existsSync(path.join(distDir, 'index.html'))) {
    throw new Error(`no built chrome in ${distDir}: run npm run build first`);
  }
}

export function outputPath(name) {
  mkdirSync(outDir, { recursive: true });
  return path.join(outDir, name);
}

export async function launchBrowser() {
  const executablePath = process.env.OMBRIX_CHROMIUM ?? '/usr/bin/chromium';
  // Chromium refuses to start its sandbox as root (containers, CI); elsewhere the sandbox stays on.
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath, args, headless: true });
}

// Records everything on a page that means the chrome broke its own rules: policy refusals, console errors and
// uncaught exceptions. The listener goes in before any page script runs.
export async function watchPage(page) {
  const problems = [];
  page.on('console', (message) => {
    // The browser asks for /favicon.ico by itself; the chrome never names it.
    if (message.location().url.endsWith('/favicon.ico')) return;
    if (message.type() === 'error') problems.push(`console: ${message.text()} (${message.location().url})`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.exposeFunction('__ombrixTestViolation', (text) => problems.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      // @ts-ignore: installed by exposeFunction above
      window.__ombrixTestViolation(`${event.violatedDirective} refused ${event.blockedURI || 'inline content'}`);
    });
  });
  return problems;
}

// The built chrome served under its policy and a browser, for the tests of the enclosing `describe`; the
// fields are filled once its tests start.
export function serveBuiltChrome() {
  const chrome = { server: undefined, browser: undefined };
  before(async () => {
    requireBuild();
    chrome.server = await serveChrome({ root: distDir, policy: entryPagePolicy() });
    chrome.browser = await launchBrowser();
  });
  after(async () => {
    await chrome.browser?.close();
    await chrome.server?.close();
  });
  return chrome;
}
