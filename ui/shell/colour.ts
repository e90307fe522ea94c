// The accent colour rules: colours are "#rrggbb"; luminance and contrast ratio as in WCAG 2.

export const DARK_TEXT = '#111114';
export const WHITE = '#fff';
const TARGET = 4.5;

type Rgb = [number, number, number];

export function parseHex(hex: string): Rgb | null {
  const match = /^#([0-9a-f]{6}|[0-9a-f]{3})$/i.exec(hex.trim());
  if (!match) return null;
  let digits = match[1];
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as Rgb;
}

export function toHex([r, g, b]: Rgb): string {
  const part = (v: number) => Math.max(0, Math.min(255, Math.round(v))).toString(16).padStart(2, '0');
  return `#${part(r)}${part(g)}${part(b)}`;
}

function channel(v: number): number {
  const c = v / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminance(rgb: Rgb): number {
  return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
}

export function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const WHITE_RGB: Rgb = [255, 255, 255];
const DARK_RGB = parseHex(DARK_TEXT)!;

// White when white contrasts at least as much as the dark text colour.
export function textOn(background: string): string {
  const rgb = parseHex(background);
  if (!rgb) return WHITE;
  return contrast(WHITE_RGB, rgb) >= contrast(DARK_RGB, rgb) ? WHITE : DARK_TEXT;
}

// An accent that takes dark text stays; one that takes white text is darkened until white on it is readable.
export function readableAccent(accent: string): string {
  const rgb = parseHex(accent);
  if (!rgb) return accent;
  if (textOn(accent) === DARK_TEXT) return toHex(rgb);
  let candidate = rgb;
  for (let step = 0; step <= 50; step++) {
    candidate = rgb.map((v) => v * (1 - 0.02 * step)) as Rgb;
    candidate = parseHex(toHex(candidate))!;
    if (contrast(WHITE_RGB, candidate) >= TARGET) break;
  }
  return toHex(candidate);
}

// The system's accent, mixed towards white (dark look) or black (light look) until white or dark text on it
// is readable.
export function adjustSystemAccent(accent: string, dark: boolean): string {
  const rgb = parseHex(accent);
  const fallback = dark ? '#ffffff' : '#000000';
  if (!rgb) return fallback;
  const target = dark ? 255 : 0;
  for (let percent = dark ? 25 : 15; percent <= 100; percent += 2) {
    const mixed = parseHex(toHex(rgb.map((v) => v + (target - v) * (percent / 100)) as Rgb))!;
    if (contrast(WHITE_RGB, mixed) >= TARGET || contrast(DARK_RGB, mixed) >= TARGET) return toHex(mixed);
  }
  return fallback;
}

// The hover shade: towards black under white text, towards white under dark text.
export function accentHover(accent: string, foreground: string): string {
  return `color-mix(in srgb, ${accent} 88%, ${foreground === WHITE ? 'black' : 'white'})`;
}

// The page colours accent-coloured text sits on in each look: both backgrounds, and the selected shade on them.
export const LIGHT_SURFACES = ['#ffffff', '#ececf1', '#d7d7dc'];
export const DARK_SURFACES = ['#202027', '#17171c', '#36363c'];

// The accent as a text colour: mixed towards white (dark look) or black (light look), no further than needed,
// until it reads on every surface of the look. The hue stays the user's.
export function accentText(accent: string, dark: boolean): string {
  const rgb = parseHex(accent);
  const fallback = dark ? '#ffffff' : '#000000';
  if (!rgb) return fallback;
  const surfaces = (dark ? DARK_SURFACES : LIGHT_SURFACES).map((s) => parseHex(s)!);
  const target = dark ? 255 : 0;
  for (let percent = 0; percent <= 100; percent += 2) {
    const mixed = parseHex(toHex(rgb.map((v) => v + (target - v) * (percent / 100)) as Rgb))!;
    if (surfaces.every((surface) => contrast(mixed, surface) >= TARGET)) return toHex(mixed);
  }
  return fallback;
}
