// The sidebar with 2,000 services in preview mode: the first render of every item, then 500 `runtime`
// events, each build measured in turn, several rounds (medians printed).
//
//   node bench/sidebar_bench.mjs <dist folder> [<baseline dist folder>] [--rounds N]
//
// Run from the checkout; it takes playwright-core and the test server from ui/.
import path from 'node:path';
import { launchBrowser, entryPagePolicy } from '../ui/tests/browser/setup.mjs';
import { serveChrome } from '../ui/tests/browser/server.mjs';

const SERVICES = 2000;
const EVENTS = 500;

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 5;
const builds = args.map((d) => path.resolve(d));
if (builds.length === 0) {
  console.error('usage: node bench/sidebar_bench.mjs <dist> [<baseline dist>] [--rounds N]');
  process.exit(2);
}

function seed(count) {
  const services = Array.from({ length: count }, (_, i) => ({
    id: `s${i}`, recipeId: 'custom', name: `Service ${i}`, url: `https://s${i}.example.com/`, workspaceIds: [],
    enabled: true, notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false,
    brand: null,
  }));
  return { services, runtime: services.map((s) => ({ id: s.id, status: 'hibernated', unread: 0 })) };
}

async function once(browser, origin) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript(({ services, runtime }) => {
    window.__ombrixMockReady = (mock) => {
      mock.state.services = services;
      mock.state.workspaces = [];
      mock.state.activeWorkspace = null;
      mock.state.activeService = 's0';
      mock.runtime = runtime;
    };
    // Time from the page's start until the list holds every item.
    new MutationObserver((_, observer) => {
      if (document.querySelectorAll('.sidebar li').length >= services.length) {
        window.__rendered = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  }, seed(SERVICES));
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.__rendered !== undefined, null, { timeout: 120_000 });
  const firstRender = await page.evaluate(() => window.__rendered);
  // 500 records, each a change the list shows (an unread count), then two frames so the list has drawn.
  const events = await page.evaluate(async (n) => {
    const start = performance.now();
    for (let i = 0; i < n; i++) window.__ombrixMock.emit('runtime', { id: `s${i % 2000}`, status: 'ready', unread: i + 1 });
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return performance.now() - start;
  }, EVENTS);
  await page.close();
  return { firstRender, events };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const browser = await launchBrowser();
const servers = await Promise.all(builds.map((root) => serveChrome({ root, policy: entryPagePolicy() })));
const results = builds.map(() => ({ firstRender: [], events: [] }));
for (let r = 0; r < rounds; r++) {
  for (let b = 0; b < builds.length; b++) {
    const one = await once(browser, servers[b].origin);
    results[b].firstRender.push(one.firstRender);
    results[b].events.push(one.events);
  }
}
console.log(`${SERVICES} services, ${EVENTS} runtime events, ${rounds} rounds (medians, ms)`);
console.log('build'.padEnd(50), 'first render'.padStart(14), `${EVENTS} events`.padStart(14));
builds.forEach((dir, b) => {
  console.log(
    path.relative(process.cwd(), dir).padEnd(50),
    median(results[b].firstRender).toFixed(0).padStart(14),
    median(results[b].events).toFixed(0).padStart(14),
  );
});
await Promise.all(servers.map((s) => s.close()));
await browser.close();
