// Where the service page may show, worked out from what the chrome draws around it. Everything here is plain
// arithmetic over plain inputs, so that the reactive sender (stageSync) and the resizer share one answer.

export const COMPACT_WIDTH = 64;
export const DEFAULT_WIDTH = 232;
export const MIN_WIDTH = 200;
export const MAX_WIDTH = 360;
// Below this window width the expanded sidebar would crowd the page out.
export const NARROW_BELOW = 640;
// The page keeps at least this much beside the sidebar (and the stage's own margin).
const PAGE_MIN = 400;
const GAP = 8;
export const SLIDE_MS = 240;

export type SidebarMode = 'expanded' | 'compact';
export type ToastMode = 'cut' | 'strip' | 'float';

export interface StageRect {
  left: number;
  right: number;
  top: number;
  bottom: number;
  radius: number;
  hole?: [number, number, number, number];
}

function clamp(n: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, n));
}

// A stored width as the sidebar uses it: rounded into the allowed range; anything not a number is the default.
export function clampSidebarWidth(stored: unknown): number {
  if (typeof stored !== 'number' || !Number.isFinite(stored)) return DEFAULT_WIDTH;
  return clamp(Math.round(stored), MIN_WIDTH, MAX_WIDTH);
}

// The widest the sidebar may be in a window this wide (0: not known yet).
export function largestWidth(windowWidth: number): number {
  if (!(windowWidth > 0)) return MAX_WIDTH;
  return Math.max(MIN_WIDTH, Math.min(MAX_WIDTH, windowWidth - GAP - PAGE_MIN));
}

// Below this height the sidebar's tools and notes give up what has least room.
const SHORT_BELOW = 700;

export function isShortWindow(windowHeight: number): boolean {
  return windowHeight > 0 && windowHeight < SHORT_BELOW;
}

export function isNarrow(windowWidth: number): boolean {
  return windowWidth > 0 && windowWidth < NARROW_BELOW;
}

export function sidebarMode(windowWidth: number, setting: unknown): SidebarMode {
  if (isNarrow(windowWidth)) return 'compact';
  return setting === 'compact' ? 'compact' : 'expanded';
}

// The expanded sidebar's width: the one being dragged, else the stored one, never beyond what the window allows.
export function effectiveWidth(windowWidth: number, stored: unknown, dragged: number | null): number {
  return Math.min(dragged ?? clampSidebarWidth(stored), largestWidth(windowWidth));
}

export function sidebarInset(mode: SidebarMode, width: number): number {
  return mode === 'compact' ? COMPACT_WIDTH : width;
}

export interface LayoutInput {
  inset: number;
  toastMode: ToastMode | null; // null: no toast
  toastHeight: number;
  findShown: boolean;
  findHeight: number;
}

// The stage in the chrome's own pixels, before the interface size applies.
export function layoutRect(input: LayoutInput): StageRect {
  let top = GAP;
  if (input.toastMode === 'strip') top += Math.ceil(input.toastHeight) + GAP;
  if (input.findShown) top += Math.ceil(input.findHeight) + GAP;
  return { left: input.inset, right: GAP, top, bottom: GAP, radius: GAP };
}

export function scaleRect(rect: StageRect, zoom: number): StageRect {
  const scaled: StageRect = {
    left: rect.left * zoom,
    right: rect.right * zoom,
    top: rect.top * zoom,
    bottom: rect.bottom * zoom,
    radius: rect.radius * zoom,
  };
  if (rect.hole) scaled.hole = rect.hole.map((n) => n * zoom) as StageRect['hole'];
  return scaled;
}

export interface ToastBox {
  width: number;
  height: number;
  right: number; // its computed CSS right offset
}

// The part of the page a toast in cut mode sits over: its top right corner. `rect` is the stage without a toast.
export function toastHole(rect: StageRect, windowWidth: number, box: ToastBox | null): StageRect['hole'] | undefined {
  if (!box || !(windowWidth > 0)) return undefined;
  const hole = [windowWidth - rect.right - box.right - box.width, rect.top + GAP, box.width, box.height];
  return hole.every(Number.isFinite) ? (hole as StageRect['hole']) : undefined;
}

// What the chrome knows about itself that decides how the page and the chrome share the window.
export interface StageFacts {
  inApp: boolean;
  locked: boolean;
  serviceView: boolean; // the service view is in front
  hasServices: boolean;
  anyVisible: boolean; // some service of the sidebar is visible
  anyEnabledVisible: boolean;
  peeked: boolean;
  cardEnabled: boolean;
  cardReady: boolean; // the card's service is ready
  palette: boolean;
  wsMenu: boolean;
  compact: boolean;
  mediaAsk: boolean;
  importShown: boolean; // an import question, a Ferdium step or the import badge card
  findShown: boolean;
  cutOut: boolean; // the core can cut the page around a toast
}

export function covered(f: StageFacts): boolean {
  return (
    f.locked ||
    !f.serviceView ||
    f.palette ||
    (f.hasServices && !f.anyVisible) ||
    f.peeked ||
    (f.wsMenu && f.compact) ||
    f.mediaAsk ||
    f.importShown
  );
}

export function backdrop(f: StageFacts): boolean {
  const pageThere = f.serviceView && !f.locked && f.anyVisible && !f.peeked && f.cardEnabled;
  return pageThere && (f.palette || (f.wsMenu && f.compact) || f.mediaAsk);
}

function besideChrome(f: StageFacts): boolean {
  return f.inApp && !f.locked && f.serviceView && f.anyEnabledVisible && !f.peeked && f.cardEnabled;
}

export function toastMode(f: StageFacts): ToastMode {
  if (!besideChrome(f)) return 'float';
  const ready = !covered(f) && f.cardReady;
  // Where the core cannot cut a hole the page makes room instead.
  return ready && !f.findShown && f.cutOut ? 'cut' : 'strip';
}

// A change of this key is what slides the page; a toast or a window resize moves it at once.
export function animationKey(mode: SidebarMode, findShown: boolean, stored: unknown): string {
  return `${mode}|${findShown}|${clampSidebarWidth(stored)}`;
}

// The first three numbers of a CSS colour, as the backdrop takes them.
export function backdropRgb(colour: string): [number, number, number] | null {
  const numbers = colour.match(/-?\d*\.?\d+(?:e[-+]?\d+)?/gi);
  if (!numbers || numbers.length < 3) return null;
  return numbers.slice(0, 3).map((n) => Math.min(255, Math.max(0, Math.round(Number(n))))) as [number, number, number];
}

export const KEY_STEP = 16;
// Below this the drag gives up the expanded sidebar.
export const COMPACT_BELOW = 160;

// The width a key on the resizer asks for, or null for keys it does not take.
export function widthForKey(key: string, stored: unknown, windowWidth: number): number | null {
  const largest = largestWidth(windowWidth);
  const from = Math.min(clampSidebarWidth(stored), largest);
  let next: number;
  if (key === 'ArrowRight') next = from + KEY_STEP;
  else if (key === 'ArrowLeft') next = from - KEY_STEP;
  else if (key === 'Home') next = MIN_WIDTH;
  else if (key === 'End') next = largest;
  else return null;
  return clamp(Math.round(next), MIN_WIDTH, largest);
}

// A drag's width, or 'compact' once it has gone below the point where the sidebar folds.
export function widthForDrag(startInset: number, moved: number, windowWidth: number): number | 'compact' {
  const width = startInset + moved;
  if (width < COMPACT_BELOW) return 'compact';
  return clamp(Math.round(width), MIN_WIDTH, largestWidth(windowWidth));
}
