// How long the palette takes from a keystroke to its grouped list with 2,000 services, 500 workspaces, the
// 294 recipes, 48 settings and 30 recent notifications, beside a plain substring filter of the same rows.
// One frame (16.7 ms) is the budget. Run: npm run bench:palette (Chromium from OMBRIX_CHROMIUM or /usr/bin).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { launchBrowser } from '../tests/browser/setup.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.OMBRIX_BENCH_RUNS ?? 20);
// What someone types, one keystroke at a time, and a few whole queries of the other kinds.
const TYPED = ['s', 'sl', 'sla', 'slac', 'slack', 'w', 'wo', 'wor', 'work', 'mute slack', 'pause 2h', 'gmial', 'https://mail12.example.com/x', 'docs.example.org'];

const server = await createServer({ root: path.resolve(here, '..'), logLevel: 'error', server: { host: '127.0.0.1', port: 0 } });
await server.listen();
const origin = server.resolvedUrls.local[0].replace(/\/$/, '');
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(origin + '/bench/blank.html');
  const result = await page.evaluate(
    async ([typed, runs]) => {
      const { search } = await import('/shell/palette/search.ts');
      const { generalRows } = await import('/shell/palette/rows.ts');
      const { matchScore, normalise } = await import('/shell/palette/score.ts');
      const words = ['Slack', 'Mail', 'Calendar', 'Docs', 'Board', 'Chat', 'Notes', 'Tracker', 'Wiki', 'Drive'];
      const workspaces = Array.from({ length: 500 }, (_, i) => ({ id: `w${i}`, name: `Workspace ${words[i % 10]} ${i}` }));
      const services = Array.from({ length: 2000 }, (_, i) => ({
        id: `s${i}`,
        recipeId: 'custom',
        name: `${words[i % 10]} ${i}`,
        url: `https://${words[i % 10].toLowerCase()}${i}.example.com/`,
        workspaceIds: [`w${i % 500}`],
        enabled: i % 17 !== 0,
        notifications: i % 5 !== 0,
        badge: true,
        keepAwake: false,
        muted: false,
        darkPages: false,
        private: false,
      }));
      const runtime = {};
      for (const s of services) runtime[s.id] = { id: s.id, status: Number(s.id.slice(1)) % 3 ? 'hibernated' : 'ready', unread: Number(s.id.slice(1)) % 7, title: `${s.name} inbox` };
      const now = Date.now();
      const ctx = {
        state: { services, workspaces, settings: {}, activeService: 's3' },
        runtime,
        cardId: 's3',
        recent: services.slice(0, 20).map((s) => s.id),
        lastOther: 's6',
        downloads: [],
        notes: Array.from({ length: 30 }, (_, i) => ({ seq: i + 1, serviceId: `s${i}`, silenced: i % 4 === 0, title: `Message ${i}`, body: 'Lunch at noon?', at: now - i * 60_000 })),
        code: null,
        update: null,
        fullscreen: false,
        narrow: false,
        compact: false,
        dark: true,
        added: {},
        everAwake: {},
        now,
      };
      const settingTitles = Array.from({ length: 48 }, (_, i) => ({ id: `k${i}`, title: `${['Theme', 'Sidebar', 'Notifications', 'Downloads', 'Privacy', 'Memory'][i % 6]} option ${i}`, section: 'general' }));
      const settings = (q) => {
        const n = normalise(q);
        return settingTitles
          .map((s) => ({ ...s, score: matchScore(n, normalise(s.title)) }))
          .filter((s) => s.score >= 0)
          .sort((a, b) => b.score - a.score)
          .slice(0, 6);
      };
      const stats = (times) => {
        times.sort((a, b) => a - b);
        return { median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] };
      };
      const time = (work) => {
        const times = [];
        for (let r = 0; r < runs; r++)
          for (const q of typed) {
            const start = performance.now();
            work(q);
            times.push(performance.now() - start);
          }
        return stats(times);
      };
      // The rows are built when the state changes; a keystroke searches them.
      const base = generalRows(ctx);
      const own = time((q) => search(q, ctx, settings, base));
      const plain = time((q) => {
        const needle = q.toLowerCase();
        return base.filter((r) => r.title.toLowerCase().includes(needle));
      });
      const each = {};
      for (const q of typed) {
        const times = [];
        for (let r = 0; r < runs; r++) {
          const start = performance.now();
          search(q, ctx, settings, base);
          times.push(performance.now() - start);
        }
        each[q] = stats(times).median;
      }
      return { own, plain, each };
    },
    [TYPED, RUNS],
  );
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`palette search, ${TYPED.length} queries x ${RUNS} runs`);
  console.log(`  palette:          median ${ms(result.own.median)}, p95 ${ms(result.own.p95)}`);
  console.log(`  substring filter: median ${ms(result.plain.median)}, p95 ${ms(result.plain.p95)}`);
  for (const [q, t] of Object.entries(result.each)) console.log(`    "${q}": median ${ms(t)}`);
  console.log(`  within one frame (16.7 ms) at p95: ${result.own.p95 <= 16.7 ? 'yes' : 'no'}`);
} finally {
  await browser.close();
  await server.close();
}
