// Whether a page's favicon is worth showing as a service's icon: not a near-empty image, not a flat square.
export const FAVICON_CACHE_LIMIT = 200;

// The verdict on 16 by 16 RGBA pixels: usable when at least 8% are opaque (alpha 40 or more), unless 90% or
// more are and every channel spans at most 24 (a flat square).
export function judgePixels(rgba: ArrayLike<number>): boolean {
  const total = rgba.length / 4;
  let opaque = 0;
  const low = [255, 255, 255];
  const high = [0, 0, 0];
  for (let i = 0; i < rgba.length; i += 4) {
    if (rgba[i + 3] < 40) continue;
    opaque++;
    for (let c = 0; c < 3; c++) {
      low[c] = Math.min(low[c], rgba[i + c]);
      high[c] = Math.max(high[c], rgba[i + c]);
    }
  }
  if (opaque < total * 0.08) return false;
  const flat = [0, 1, 2].every((c) => high[c] - low[c] <= 24);
  return !(opaque >= total * 0.9 && flat);
}

export function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('the image did not load'));
    image.src = src;
  });
}

async function judge(address: string): Promise<boolean> {
  try {
    const image = await loadImage(address);
    const canvas = document.createElement('canvas');
    canvas.width = 16;
    canvas.height = 16;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return false;
    context.drawImage(image, 0, 0, 16, 16);
    return judgePixels(context.getImageData(0, 0, 16, 16).data);
  } catch {
    return false;
  }
}

const verdicts = new Map<string, Promise<boolean>>();

export function faviconUsable(address: string): Promise<boolean> {
  const known = verdicts.get(address);
  if (known) return known;
  if (verdicts.size > FAVICON_CACHE_LIMIT) verdicts.clear();
  const verdict = judge(address);
  verdicts.set(address, verdict);
  return verdict;
}
