// A chosen picture turned into the service's 64 × 64 PNG icon. The file is only ever decoded as an image
// (an <img> never runs an SVG's scripts), and only the drawn PNG is kept.
import { coverRect } from './rules';

export const PICTURE_TYPES = 'image/png,image/jpeg,image/webp,image/gif,image/svg+xml,.png,.jpg,.jpeg,.webp,.gif,.svg';

const TYPE_OF: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
  svg: 'image/svg+xml',
};

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable file'));
    reader.readAsDataURL(blob);
  });
}

async function decode(address: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.decoding = 'async';
  image.src = address;
  await image.decode();
  return image;
}

// The PNG data address of the icon, or null when the file is no picture this can draw.
export async function iconFromFile(file: File, size = 64): Promise<string | null> {
  const ext = file.name.slice(file.name.lastIndexOf('.') + 1).toLowerCase();
  const type = Object.values(TYPE_OF).includes(file.type) ? file.type : TYPE_OF[ext];
  if (!type) return null;
  try {
    const image = await decode(await readAsDataUrl(new Blob([file], { type })));
    // An SVG without a size of its own is drawn at the icon's size.
    const width = image.naturalWidth || size;
    const height = image.naturalHeight || size;
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext('2d');
    if (!context) return null;
    const at = coverRect(width, height, size);
    context.drawImage(image, at.x, at.y, at.w, at.h);
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}
