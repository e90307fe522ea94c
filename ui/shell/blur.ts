// The still picture of a page that covers the stage, blurred so that the chrome's content reads above it.

const TAPS = 9;
const REACH = 4;
const PASSES = 3;

// One box pass along a line of `count` pixels starting at `start`, `stride` bytes apart; red, green and blue
// only, beyond an edge reading the edge pixel.
function blurLine(src: Uint8ClampedArray, dst: Uint8ClampedArray, start: number, stride: number, count: number): void {
  for (let channel = 0; channel < 3; channel++) {
    for (let i = 0; i < count; i++) {
      let sum = 0;
      for (let k = -REACH; k <= REACH; k++) {
        const j = Math.min(count - 1, Math.max(0, i + k));
        sum += src[start + j * stride + channel];
      }
      dst[start + i * stride + channel] = sum / TAPS;
    }
  }
}

// Three passes, each every row and then every column; the result is opaque.
export function blurPixels(data: Uint8ClampedArray, width: number, height: number): Uint8ClampedArray {
  let src = new Uint8ClampedArray(data);
  let dst = new Uint8ClampedArray(data);
  for (let pass = 0; pass < PASSES; pass++) {
    for (let y = 0; y < height; y++) blurLine(src, dst, y * width * 4, 4, width);
    [src, dst] = [dst, src];
    for (let x = 0; x < width; x++) blurLine(src, dst, x * 4, width * 4, height);
    [src, dst] = [dst, src];
  }
  for (let i = 3; i < src.length; i += 4) src[i] = 255;
  return src;
}

export function decodeImage(address: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = address;
  return image.decode().then(() => image);
}

// The picture blurred, as a JPEG data: address.
export async function blurSnapshot(address: string): Promise<string> {
  const image = await decodeImage(address);
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  if (!context || canvas.width === 0 || canvas.height === 0) throw new Error('the picture has no pixels');
  context.drawImage(image, 0, 0);
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height);
  pixels.data.set(blurPixels(pixels.data, canvas.width, canvas.height));
  context.putImageData(pixels, 0, 0);
  return canvas.toDataURL('image/jpeg', 0.9);
}
