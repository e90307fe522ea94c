// The picture each service's desktop notifications carry: the service's icon drawn into a 64 by 64 PNG and
// handed to the core whenever what it would show changes. Private services send none.
import { api } from './api';
import { faviconUsable, loadImage } from './favicon';
import { glyphUrl } from './glyphs';
import { graphemeCount, planIcon, type IconPlan } from './icons';
import { loadGlyphs } from './recipes';
import type { RuntimeStatus, Service } from './types';

const SIZE = 64;
export const FAVICON_RECHECK_MS = 30_000;

function roundedSquare(context: CanvasRenderingContext2D, x: number, y: number, size: number, radius: number) {
  context.beginPath();
  context.roundRect(x, y, size, size, radius);
}

async function toPng(canvas: HTMLCanvasElement): Promise<Uint8Array | null> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

async function drawImage(context: CanvasRenderingContext2D, plan: IconPlan): Promise<boolean> {
  for (const image of plan.images) {
    let element: HTMLImageElement;
    try {
      element = await loadImage(image.src);
    } catch {
      continue;
    }
    if (image.kind === 'own' || (image.kind === 'logo' && image.fill > 0)) {
      const scale = Math.max(SIZE / element.naturalWidth, SIZE / element.naturalHeight) * (image.fill > 1 ? image.fill : 1);
      const w = element.naturalWidth * scale;
      const h = element.naturalHeight * scale;
      context.drawImage(element, (SIZE - w) / 2, (SIZE - h) / 2, w, h);
    } else {
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, SIZE, SIZE);
      context.drawImage(element, 10.88, 10.88, 42.24, 42.24);
    }
    return true;
  }
  return false;
}

// The PNG's bytes, or null on any failure.
export async function drawNotifyIcon(plan: IconPlan): Promise<Uint8Array | null> {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = SIZE;
    canvas.height = SIZE;
    const context = canvas.getContext('2d');
    if (!context) return null;
    roundedSquare(context, 0, 0, SIZE, 18);
    context.clip();
    context.fillStyle = plan.background;
    context.fillRect(0, 0, SIZE, SIZE);
    if (await drawImage(context, plan)) return await toPng(canvas);
    if (plan.glyph) {
      const scale = 37.12 / 24;
      context.translate((SIZE - 37.12) / 2, (SIZE - 37.12) / 2);
      context.scale(scale, scale);
      context.fillStyle = plan.foreground;
      context.fill(new Path2D(plan.glyph.path));
      return await toPng(canvas);
    }
    if (plan.category) {
      const glyph = await loadImage(glyphUrl(plan.category, plan.foreground, 2));
      context.drawImage(glyph, (SIZE - 37.12) / 2, (SIZE - 37.12) / 2, 37.12, 37.12);
      return await toPng(canvas);
    }
    const n = graphemeCount(plan.letter);
    context.fillStyle = plan.foreground;
    context.font = `600 ${n <= 1 ? 30 : n === 2 ? 24 : 20}px system-ui`;
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.fillText(plan.letter, 32, 34);
    return await toPng(canvas);
  } catch {
    return null;
  }
}

export interface NotifyIconDeps {
  send: (id: string, png: number[] | null) => Promise<unknown>;
  usable: (favicon: string) => Promise<boolean>;
  draw: (plan: IconPlan) => Promise<Uint8Array | null>;
  now: () => number;
  later: (run: () => void, ms: number) => void;
}

// One pusher per page: remembers what it last sent for each service and what it last found of its favicon.
export function createNotifyIconPusher(deps: NotifyIconDeps) {
  const sent = new Map<string, string>();
  const checked = new Map<string, { favicon: string | null; usable: boolean; at: number }>();
  const rerunFor = new Set<string>();
  let running: Promise<void> | null = null;
  let again = false;
  let latest: { services: Service[]; runtime: Record<string, RuntimeStatus> } = { services: [], runtime: {} };

  async function favicon(service: Service, now: number) {
    const current = latest.runtime[service.id]?.favicon ?? null;
    const last = checked.get(service.id);
    if (last && last.favicon === current) return last;
    if (last && now - last.at < FAVICON_RECHECK_MS) {
      if (!rerunFor.has(service.id)) {
        rerunFor.add(service.id);
        deps.later(() => {
          rerunFor.delete(service.id);
          checked.delete(service.id);
          push(latest.services, latest.runtime);
        }, FAVICON_RECHECK_MS);
      }
      return last;
    }
    const verdict = { favicon: current, usable: current ? await deps.usable(current) : false, at: now };
    checked.set(service.id, verdict);
    return verdict;
  }

  async function once(): Promise<void> {
    const { services } = latest;
    const ids = new Set(services.map((s) => s.id));
    for (const id of [...sent.keys()]) if (!ids.has(id)) sent.delete(id);
    for (const id of [...checked.keys()]) if (!ids.has(id)) checked.delete(id);
    for (const service of services) {
      const seen = await favicon(service, deps.now());
      const plan = planIcon({ service, favicon: seen.favicon, faviconUsable: seen.usable });
      const used = plan.images.find((i) => i.kind === 'favicon')?.src ?? null;
      const key = service.private
        ? ''
        : JSON.stringify([
            service.recipeId,
            service.name,
            service.icon ?? null,
            service.brand?.path ?? null,
            service.brand?.color ?? null,
            service.tileLabel ?? null,
            service.tileColor ?? null,
            used,
          ]);
      if (sent.get(service.id) === key) continue;
      sent.set(service.id, key);
      try {
        if (!key) await deps.send(service.id, null);
        else {
          const png = await deps.draw(plan);
          if (!png) throw new Error('not drawn');
          await deps.send(service.id, Array.from(png));
        }
      } catch {
        // Forgotten, so that the next change tries again.
        sent.delete(service.id);
      }
    }
  }

  // Runs one pass at a time; changes that arrive meanwhile get one more pass.
  function push(services: Service[], runtime: Record<string, RuntimeStatus>): Promise<void> {
    latest = { services, runtime };
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      do {
        again = false;
        await once();
      } while (again);
      running = null;
    })();
    return running;
  }

  return { push };
}

export const notifyIcons = createNotifyIconPusher({
  send: (id, png) => api.setNotifyIcon(id, png),
  usable: faviconUsable,
  draw: drawNotifyIcon,
  now: () => Date.now(),
  later: (run, ms) => setTimeout(run, ms),
});

// Nothing is pushed before the recipe glyphs are in: an icon drawn without its glyph would stay on the
// notifications until the service changes. A failed fetch is tried again by the next push.
export async function pushNotifyIcons(services: Service[], runtime: Record<string, RuntimeStatus>): Promise<void> {
  if (!(await loadGlyphs())) return;
  return notifyIcons.push(services, runtime);
}
