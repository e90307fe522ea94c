import type { AppState, DownloadRow, MediaAsk, RuntimeStatus, UpdateInfo } from './types';
import { readStored, STORAGE_KEYS } from './storage';

export type ViewName = 'service' | 'settings' | 'add' | 'details' | 'downloads';

export interface ToastAction {
  label: string;
  run: () => void;
  id?: string;
  pending?: boolean;
}

// What the chrome mirrors of the core.
export const app = $state({
  s: null as AppState | null,
  runtime: {} as Record<string, RuntimeStatus>,
  downloads: [] as DownloadRow[],
  locked: false,
  update: null as UpdateInfo | null,
  installing: false,
  media: null as MediaAsk | null,
  held: null as string | null,
});

// What the interface is doing.
export const ui = $state({
  initFailed: false,
  view: 'service' as ViewName,
  palette: false,
  paletteQuery: '',
  detailsId: null as string | null,
  pickDraft: null as Record<string, unknown> | null,
  confirmRemove: false,
  focusName: false,
  focusKey: false,
  loginOnFirst: false,
  welcomePicked: [] as string[],
  peek: null as string | null,
  settingsSection: 'general',
  settingsFocus: '',
  newWs: null as { svc: string } | null,
  numbers: false,
  wsMenu: false,
  drag: null as unknown,
  addQuery: '',
  addRecipe: '',
  addName: '',
  addCustom: false,
  addKey: 0,
  live: '',
  toast: '',
  toastOk: false,
  toastNote: false,
  toastAction: null as ToastAction | null,
  shot: null as unknown,
  narrow: false,
  sbDrag: null as number | null,
  find: false,
  fullscreen: false,
  importAsk: null as unknown,
  ferdiumStep: null as unknown,
  badgeCard: null as unknown,
  menu: null as unknown,
});

export const sessionState = $state({
  queue: [] as string[],
  added: {} as Record<string, true>,
  openFail: {} as Record<string, true>,
  dlSeen: [] as string[],
  lastWs: readStored(STORAGE_KEYS.lastWorkspace) ?? '',
  hint: '',
});

export const ownDarkPages = $state({} as Record<string, boolean>);
export const heldNotice = $state({ v: readStored(STORAGE_KEYS.updateDismissed) ?? '' });
export const memoryInfo = $state({ v: null as unknown });
export const systemLook = $state({ accent: null as string | null, contrast: false });

// Status marks: when a service went to sleep, which services load slowly, which were ever awake.
export const asleepSince = $state({} as Record<string, number>);
export const slowLoading = $state({} as Record<string, true>);
export const everAwake = $state({} as Record<string, true>);

export const leftScreenAt = $state({} as Record<string, number>);
export const recentServices = $state({ ids: [] as string[] });

// Held while locked: notices (the last 3) and the "Updated to" toast.
export const heldNotices = $state({ texts: [] as string[] });
// Whether the last lock was by hand.
export const lockInfo = $state({ byHand: false });
