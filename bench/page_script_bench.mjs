// The page script's cost on a busy page: 5,000 DOM mutations a second (unread badges among them) and an icon
// swap every 100 ms, with the script (unread rule on) beside the same page without it, in turn, several rounds.
// Main-thread time is Chromium's own (Performance.getMetrics: TaskDuration and ScriptDuration); medians printed.
//
//   node bench/page_script_bench.mjs [--rounds N] [--seconds S]
//
// Run from a built checkout: it takes the filled script from build/tests/ombrix-page-script (or
// OMBRIX_PAGE_SCRIPT_TOOL) and playwright-core from ui/.
import { browserSuite, openPage, uniquePath } from '../tests/page_script/harness.mjs';
import { it } from 'node:test';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const rounds = option('--rounds', 5);
const seconds = option('--seconds', 5);

const BUSY = `<!doctype html><head><link rel="icon" href="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'/%3E">
</head><body><ul id="list"></ul><span class="badge">0</span><script>
const list = document.getElementById('list');
for (let i = 0; i < 200; i += 1) list.append(Object.assign(document.createElement('li'), { textContent: 'row ' + i }));
let tick = 0;
// 50 mutations every 10 ms: text, a class, and a row added and one removed.
setInterval(() => {
  for (let i = 0; i < 12; i += 1) {
    const row = list.children[(tick * 12 + i) % list.children.length];
    row.textContent = 'row ' + tick;
    row.className = tick % 2 ? 'odd' : 'even';
    list.append(Object.assign(document.createElement('li'), { textContent: 'new' }));
    list.firstElementChild.remove();
  }
  document.querySelector('.badge').textContent = String(tick % 50);
  document.querySelector('.badge').className = tick % 3 ? 'badge' : 'badge unread';
  tick += 1;
}, 10);
setInterval(() => {
  const colour = (tick * 37) % 360;
  document.querySelector('link').href = "data:image/svg+xml," + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="hsl(' + colour + ',80%,50%)"/></svg>');
}, 100);
</script></body>`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The harness's browser and page server come with node:test's hooks, so the measurement runs as one test.
const suite = browserSuite();
it('measures', { timeout: (rounds * seconds * 2 + 60) * 1000 }, async () => {
  const path = uniquePath();
  const results = { with: [], without: [] };
  for (let round = 0; round < rounds; round += 1) {
    for (const withScript of [true, false]) {
      const t = await openPage(suite, { html: BUSY, pathname: path, clock: false, script: withScript, fill: { unread: '.badge' } });
      const cdp = await t.context.newCDPSession(t.page);
      await cdp.send('Performance.enable');
      const metric = async () => {
        const { metrics } = await cdp.send('Performance.getMetrics');
        const of = (name) => metrics.find((m) => m.name === name).value;
        return { task: of('TaskDuration'), script: of('ScriptDuration') };
      };
      const start = await metric();
      await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
      const end = await metric();
      results[withScript ? 'with' : 'without'].push({
        task: ((end.task - start.task) / seconds) * 1000, script: ((end.script - start.script) / seconds) * 1000,
      });
      await t.close();
    }
  }
  const row = (name, list) => `${name.padEnd(16)} ${median(list.map((r) => r.task)).toFixed(1).padStart(8)} ms/s ${median(list.map((r) => r.script)).toFixed(1).padStart(8)} ms/s`;
  console.log(`main-thread time, median of ${rounds} rounds of ${seconds} s    task        script`);
  console.log(row('with the script', results.with));
  console.log(row('without', results.without));
});
