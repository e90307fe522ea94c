// What every browser test of the page script shares: the script exactly as a service view gets it, pages
// served from 127.0.0.1, a stand-in for the program's channel that records every message, and a fake clock.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(process.env.OMBRIX_UI_DIR ?? path.join(here, '../../ui'));
const { chromium } = createRequire(path.join(uiDir, 'package.json'))('playwright-core');
const tool = process.env.OMBRIX_PAGE_SCRIPT_TOOL ?? path.join(here, '../../build/tests/ombrix-page-script');

const scripts = new Map();
// The compacted script with its placeholders filled as the program fills them for one service.
export function pageScript(fill = {}) {
  const key = JSON.stringify(fill);
  if (!scripts.has(key)) scripts.set(key, execFileSync(tool, [key], { encoding: 'utf8' }));
  return scripts.get(key);
}
export const darkPagesSheet = () => execFileSync(tool, ['--dark-sheet'], { encoding: 'utf8' });

// Stands in for the program: records each message with the fake clock's time, hands the test the receiver of
// page calls, and keeps every shadow root the page script makes (they are closed to the page and the test).
const STAND_IN = `(() => {
  // Kept before any page script, so a page that replaces built-ins cannot break the recording.
  const apply = Reflect.apply;
  const push = Array.prototype.push;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const now = Date.now;
  const sent = [];
  Object.defineProperty(window, '__sent', { value: sent });
  const host = Object.freeze({
    invoke(name, args) {
      apply(push, sent, [{ name, msg: parse(stringify(args && args.msg)), at: now() }]);
      return Promise.resolve(null);
    },
    receive(handler) {
      if (window.__deliver) return false;
      Object.defineProperty(window, '__deliver', { value: handler });
      return true;
    },
  });
  Object.defineProperty(window, '__OMBRIX_HOST__', { value: host });
  const roots = [];
  Object.defineProperty(window, '__roots', { value: roots });
  const attach = Element.prototype.attachShadow;
  Element.prototype.attachShadow = function attachShadow(init) {
    const root = apply(attach, this, [init]);
    apply(push, roots, [{ host: this, root }]);
    return root;
  };
  // Headless pages are never hidden; the test hides one through the engine's own getter, which the page
  // script takes before the page could.
  const visibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
  let hidden = false;
  Object.defineProperty(Document.prototype, 'visibilityState', {
    get() { return hidden ? 'hidden' : visibility.call(this); }, configurable: true, enumerable: true,
  });
  Object.defineProperty(window, '__setHidden', {
    value: (value) => {
      hidden = value;
      document.dispatchEvent(new Event('visibilitychange'));
    },
  });
  // Windows the page script opens are recorded, not opened.
  const opened = [];
  Object.defineProperty(window, '__opened', { value: opened });
  window.open = function open(...args) {
    apply(push, opened, [args.map(String)]);
    return null;
  };
  const violations = [];
  Object.defineProperty(window, '__violations', { value: violations });
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(event.violatedDirective + ' ' + (event.blockedURI || 'inline'));
  });
})();`;

// Pages by path; a page is { body, type?, headers? } or a function of the request giving one.
export function servePages() {
  const pages = new Map();
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    let page = pages.get(url.pathname);
    if (typeof page === 'function') page = page(request, url);
    if (!page) {
      response.writeHead(404, { 'cache-control': 'no-store' }).end();
      return;
    }
    const headers = { 'content-type': page.type ?? 'text/html; charset=utf-8', 'cache-control': 'no-store', ...page.headers };
    response.writeHead(page.status ?? 200, headers).end(page.body);
  });
  const served = {
    pages,
    origin: '',
    listen: () => new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
      served.origin = `http://127.0.0.1:${server.address().port}`;
      resolve();
    })),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
  return served;
}

// A browser and a page server for the tests of the enclosing describe.
export function browserSuite() {
  const suite = { browser: undefined, server: servePages() };
  before(async () => {
    await suite.server.listen();
    const args = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
    // Chromium refuses to start its sandbox as root (containers, CI); elsewhere the sandbox stays on.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    suite.browser = await chromium.launch({
      executablePath: process.env.OMBRIX_CHROMIUM ?? '/usr/bin/chromium', args, headless: true,
    });
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server.close();
  });
  return suite;
}

// Opens `html` at `pathname` with the page script in front of every page script (after `before`, a script of
// the test's own); the fake clock stands still until the test moves it.
export async function openPage(suite, { html = '<!doctype html><title>t</title><body></body>', pathname = '/',
  fill = {}, context: contextOptions = {}, headers = {}, clock = true, script = true, before = '' } = {}) {
  const context = await suite.browser.newContext({ viewport: { width: 800, height: 600 }, ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  if (clock) {
    // The installed clock runs until paused; an hour ahead is always still to come, however slow the machine.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(3600000);
  }
  await page.addInitScript({ content: STAND_IN });
  if (before) await page.addInitScript({ content: before });
  if (script) await page.addInitScript({ content: pageScript(fill) });
  if (!suite.server.pages.has(pathname)) suite.server.pages.set(pathname, { body: html, headers });
  await page.goto(suite.server.origin + pathname);
  return {
    page, context, problems,
    close: () => context.close(),
    sent: (kind) => page.evaluate((k) => window.__sent.filter((m) => !k || m.msg.kind === k).map((m) => m.msg), kind),
    sentAt: (kind) => page.evaluate((k) => window.__sent.filter((m) => m.msg.kind === k), kind),
    call: (name, ...args) => page.evaluate(([n, a]) => window.__deliver({ ombrix: n, args: a }), [name, args]),
    run: (ms) => page.clock.runFor(ms),
  };
}

let servedCount = 0;
// A path of its own for each page a test serves.
export function uniquePath(suffix = '') {
  servedCount += 1;
  return `/p${servedCount}${suffix}`;
}

// Waits for a condition the page reaches by itself (an image decoded, a message task run); the deadline is only
// a failsafe.
export async function until(condition, what = 'the condition', deadlineMs = 10000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Lets the page's queued tasks run (the script defers its own work to message-channel tasks).
export const settle = (page) => page.evaluate(() => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(0);
}));
