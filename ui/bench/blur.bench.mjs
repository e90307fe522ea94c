// How long the chrome takes to blur a page's picture before it covers the stage with it, beside the browser's
// own canvas blur, at two window sizes. Run: npm run bench:blur (Chromium from OMBRIX_CHROMIUM or /usr/bin).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { launchBrowser } from '../tests/browser/setup.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SIZES = [
  [1600, 1000],
  [2560, 1440],
];
const RUNS = Number(process.env.OMBRIX_BENCH_RUNS ?? 5);

const server = await createServer({ root: path.resolve(here, '..'), logLevel: 'error', server: { host: '127.0.0.1', port: 0 } });
await server.listen();
const origin = server.resolvedUrls.local[0].replace(/\/$/, '');
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(origin + '/bench/blank.html');
  for (const [width, height] of SIZES) {
    const result = await page.evaluate(
      async ([width, height, runs]) => {
        const { blurSnapshot } = await import('/shell/blur.ts');
        // A busy picture, so that the encoder has as much to do as with a real page.
        const source = document.createElement('canvas');
        source.width = width;
        source.height = height;
        const context = source.getContext('2d');
        for (let y = 0; y < height; y += 20)
          for (let x = 0; x < width; x += 20) {
            context.fillStyle = `hsl(${(x * 7 + y * 3) % 360} 70% ${40 + ((x + y) % 30)}%)`;
            context.fillRect(x, y, 20, 20);
          }
        const picture = source.toDataURL('image/png');
        const time = async (work) => {
          const times = [];
          for (let i = 0; i < runs; i++) {
            const start = performance.now();
            await work();
            times.push(performance.now() - start);
          }
          times.sort((a, b) => a - b);
          return { median: times[Math.floor(times.length / 2)], best: times[0] };
        };
        const own = await time(() => blurSnapshot(picture));
        const baseline = await time(async () => {
          const image = new Image();
          image.src = picture;
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = width;
          canvas.height = height;
          const c = canvas.getContext('2d');
          // Three 9-tap box passes spread about as far as a Gaussian of this radius.
          c.filter = 'blur(8px)';
          c.drawImage(image, 0, 0);
          canvas.toDataURL('image/jpeg', 0.9);
        });
        return { own, baseline };
      },
      [width, height, RUNS],
    );
    const ms = (t) => `${t.median.toFixed(0)} ms (best ${t.best.toFixed(0)})`;
    console.log(`${width}×${height}: blurSnapshot ${ms(result.own)}; canvas filter blur() ${ms(result.baseline)}`);
  }
} finally {
  await browser.close();
  await server.close();
}
