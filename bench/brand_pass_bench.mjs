// The start-up brand pass for 100 custom websites that were never looked up, in preview mode: a start whose
// services still need their brand (the pass looks each one up and saves it) beside the same start with every
// brand already known (no pass), alternating, several rounds. Times are from the page's start: until the
// sidebar lists every service, and (with the pass) until the state is read again after the last save.
//
//   node bench/brand_pass_bench.mjs <dist folder> [--rounds N]
//
// Run from the checkout; it takes playwright-core and the test server from ui/.
import path from 'node:path';
import { launchBrowser, entryPagePolicy } from '../ui/tests/browser/setup.mjs';
import { serveChrome } from '../ui/tests/browser/server.mjs';

const SERVICES = 100;
// Names and addresses of sites with a brand mark and of sites without one, as people add them.
const SITES = [
  ['GitHub', 'https://github.com/'], ['Notion', 'https://www.notion.so/'], ['Trello', 'https://trello.com/'],
  ['Figma', 'https://www.figma.com/'], ['Jira', 'https://example.atlassian.net/'], ['Asana', 'https://app.asana.com/'],
  ['Team wiki', 'https://wiki.example.com/'], ['Intranet', 'https://intranet.example.org/'],
];

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 9;
const dist = args[0] && path.resolve(args[0]);
if (!dist) {
  console.error('usage: node bench/brand_pass_bench.mjs <dist> [--rounds N]');
  process.exit(2);
}

function seed(withPass) {
  return Array.from({ length: SERVICES }, (_, i) => {
    const [name, url] = SITES[i % SITES.length];
    const service = {
      id: `s${i}`, recipeId: 'custom', name: `${name} ${i}`, url, workspaceIds: [], enabled: true,
      notifications: true, badge: true, keepAwake: false, muted: false, darkPages: false, private: false,
    };
    // A known brand (here: known to have none) is what a start without the pass finds.
    return withPass ? service : { ...service, brand: null };
  });
}

async function once(browser, origin, withPass) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript(({ services, count }) => {
    window.__ombrixMockReady = (mock) => {
      mock.state.services = services;
      mock.state.workspaces = [];
      mock.state.activeWorkspace = null;
      mock.state.activeService = null;
      mock.runtime = services.map((s) => ({ id: s.id, status: 'hibernated', unread: 0 }));
      // The pass saves each service, then reads the state again: the read after the last save ends it.
      let saved = 0;
      const push = mock.calls.push.bind(mock.calls);
      mock.calls.push = (call) => {
        if (call.name === 'update_service') saved += 1;
        else if (call.name === 'get_state' && saved >= count && window.__passDone === undefined)
          window.__passDone = performance.now();
        return push(call);
      };
    };
    new MutationObserver((_, observer) => {
      if (document.querySelectorAll('.sidebar li').length >= services.length) {
        window.__rendered = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  }, { services: seed(withPass), count: SERVICES });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.__rendered !== undefined, null, { timeout: 120_000 });
  if (withPass) await page.waitForFunction(() => window.__passDone !== undefined, null, { timeout: 120_000 });
  const times = await page.evaluate(() => ({ rendered: window.__rendered, passDone: window.__passDone }));
  const saves = await page.evaluate(() => window.__ombrixMock.calls.filter((c) => c.name === 'update_service').length);
  await page.close();
  return { ...times, saves };
}

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const row = (label, list) => {
  const s = stats(list);
  return `${label.padEnd(44)}${s.min.toFixed(0).padStart(8)}${s.median.toFixed(0).padStart(8)}${s.max.toFixed(0).padStart(8)}`;
};

const browser = await launchBrowser();
const server = await serveChrome({ root: dist, policy: entryPagePolicy() });
const known = { rendered: [] };
const pass = { rendered: [], passDone: [], saves: [] };
// One start of each kind first, not counted: the browser's caches warm up.
await once(browser, server.origin, false);
await once(browser, server.origin, true);
for (let r = 0; r < rounds; r++) {
  const a = await once(browser, server.origin, false);
  known.rendered.push(a.rendered);
  const b = await once(browser, server.origin, true);
  pass.rendered.push(b.rendered);
  pass.passDone.push(b.passDone);
  pass.saves.push(b.saves);
}
console.log(`${SERVICES} custom services, ${rounds} rounds each, alternating (ms from the page's start)`);
console.log(''.padEnd(44) + 'min'.padStart(8) + 'median'.padStart(8) + 'max'.padStart(8));
console.log(row('brands known: sidebar lists all', known.rendered));
console.log(row('brands to look up: sidebar lists all', pass.rendered));
console.log(row('brands to look up: pass done (state read)', pass.passDone));
console.log(`saves per start with the pass: ${[...new Set(pass.saves)].join(', ')}`);
console.log(`ratio, pass done ÷ sidebar with brands known (medians): ${(stats(pass.passDone).median / stats(known.rendered).median).toFixed(2)}`);
await server.close();
await browser.close();
