// The Settings panel opened in preview mode with 40 services: cold (its code fetched on the click) and warmed
// (fetched before), each from the click to the first frame that shows the panel, beside the Downloads panel
// opened the same two ways. Several rounds, medians printed.
//
//   node bench/settings_panel_bench.mjs <dist folder> [--rounds N]
//
// Run from the checkout; it takes playwright-core and the test server from ui/.
import path from 'node:path';
import { launchBrowser, entryPagePolicy } from '../ui/tests/browser/setup.mjs';
import { serveChrome } from '../ui/tests/browser/server.mjs';

const SERVICES = 40;
const PANELS = [
  ['settings', 'Settings'],
  ['downloads', 'Downloads'],
];

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 5;
if (args.length !== 1) {
  console.error('usage: node bench/settings_panel_bench.mjs <dist> [--rounds N]');
  process.exit(2);
}
const dist = path.resolve(args[0]);

function seed(count) {
  const services = Array.from({ length: count }, (_, i) => ({
    id: `s${i}`, recipeId: 'custom', name: `Service ${i}`, url: `https://s${i}.example.com/`, workspaceIds: [],
    enabled: true, notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false,
    brand: null,
  }));
  return { services, runtime: services.map((s) => ({ id: s.id, status: 'hibernated', unread: 0 })) };
}

// Milliseconds from openView to the first frame after the panel's heading is in the page.
async function open(page, view, title) {
  return page.evaluate(
    ([view, title]) =>
      new Promise((done) => {
        const start = performance.now();
        const shown = () =>
          [...document.querySelectorAll('.view h1')].some((h) => h.textContent === title) &&
          requestAnimationFrame(() => done(performance.now() - start));
        const observer = new MutationObserver(() => {
          if (shown() !== false) observer.disconnect();
        });
        observer.observe(document, { childList: true, subtree: true });
        window.__ombrixChrome.openView(view);
      }),
    [view, title],
  );
}

async function once(browser, origin, view, title, warm) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript(({ services, runtime }) => {
    window.__ombrixMockReady = (mock) => {
      mock.state.services = services;
      mock.state.workspaces = [];
      mock.state.activeWorkspace = null;
      mock.runtime = runtime;
    };
  }, seed(SERVICES));
  await page.goto(origin + '/', { waitUntil: 'networkidle' });
  await page.waitForFunction(() => document.querySelectorAll('.sidebar .service').length > 0);
  if (warm) {
    // Warmed the way a pointer over the button does: the chunk and its parts are fetched, nothing is shown.
    await open(page, view, title);
    await page.evaluate(() => window.__ombrixChrome.openView('service'));
    await page.waitForFunction(() => !document.querySelector('.view'));
  }
  const ms = await open(page, view, title);
  await page.close();
  return ms;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const browser = await launchBrowser();
const server = await serveChrome({ root: dist, policy: entryPagePolicy() });
try {
  console.log(`${SERVICES} services, ${rounds} rounds (medians, ms to the first frame)`);
  console.log('panel'.padEnd(14), 'cold'.padStart(10), 'warmed'.padStart(10));
  for (const [view, title] of PANELS) {
    const cold = [];
    const warmed = [];
    for (let r = 0; r < rounds; r++) {
      cold.push(await once(browser, server.origin, view, title, false));
      warmed.push(await once(browser, server.origin, view, title, true));
    }
    console.log(title.padEnd(14), median(cold).toFixed(1).padStart(10), median(warmed).toFixed(1).padStart(10));
  }
} finally {
  await browser.close();
  await server.close();
}
