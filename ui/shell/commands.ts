// The chrome's commands by method: the argument names, and the command each sends. The preview host answers
// the same names without loading the client.

// Each command method: the argument names in parameter order, and defaults for trailing ones.
export type ArgList = readonly string[] | { args: readonly string[]; defaults: Record<string, unknown> };

export const COMMANDS = {
  // state and services
  getState: [],
  getRuntime: [],
  addService: ['service'],
  updateService: ['service'],
  removeService: ['id'],
  holdRemoval: ['id', 'on'],
  reorderServices: ['ids'],
  setSidebar: ['workspace', 'order'],
  activateService: { args: ['id', 'focus'], defaults: { focus: true } },
  hibernateService: ['id'],
  hibernateInactive: [],
  reloadAll: [],
  reloadService: ['id'],
  retryFailed: [],
  openInBrowser: ['id'],
  navigateService: ['id', 'action', 'url'],
  pickUnread: ['id'],
  takeOpenRequest: [],
  printService: ['id'],
  inspectService: ['id'],
  zoomService: ['id', 'dir'],
  findInPage: ['id', 'query', 'back', 'fresh'],
  clearServiceData: ['id'],
  clearServiceCache: ['id'],
  // workspaces and settings
  addWorkspace: ['name', 'color'],
  updateWorkspace: ['workspace'],
  reorderWorkspaces: ['ids'],
  removeWorkspace: ['id'],
  setActiveWorkspace: ['id'],
  updateSettings: ['settings'],
  // downloads
  getDownloads: [],
  openDownload: ['id', 'reveal'],
  openDownloadsFolder: [],
  clearDownloads: [],
  removeDownload: ['id'],
  dismissRestored: [],
  cancelDownload: ['id'],
  retryDownload: ['id'],
  setDownloadDir: ['choose'],
  // notifications
  pauseNotifications: ['kind'],
  setNotifyIcon: ['id', 'png'],
  recentNotifications: [],
  currentCode: ['take'],
  copyCode: [],
  recentNotificationClick: ['seq'],
  clearRecentNotifications: [],
  // backups and import
  exportBackup: [],
  importBackup: ['json', 'choice'],
  lastAutoBackup: [],
  showBackups: [],
  restoreBackup: [],
  ferdiumFound: [],
  importFerdium: [],
  importFerdiumText: ['text', 'choice'],
  // lock
  setLock: { args: ['password', 'current'], defaults: { current: null } },
  setLockSessionOff: ['current'],
  setLockHello: ['current'],
  setLockAfter: ['minutes', 'current'],
  lockApp: [],
  isLocked: [],
  unlock: ['password'],
  helloAvailable: [],
  helloUnlock: [],
  // window and application
  fullscreen: ['toggle'],
  closeWindow: [],
  quitApp: [],
  restartApp: { args: ['careful'], defaults: { careful: false } },
  loginItem: { args: ['open'], defaults: { open: false } },
  appMenu: [],
  setAppMenu: ['on'],
  setGoMenu: ['services'],
  setUiLang: ['tag', 'morning'],
  openLink: ['url'],
  trayMissing: [],
  spellDictionaries: [],
  systemAccent: [],
  sandbox: [],
  sandboxPackage: [],
  retrySandbox: [],
  diagnostics: [],
  memory: [],
  osPrivacy: [],
  openOsPrivacy: ['kind'],
  passkeys: [],
  webrtc: [],
  // stage
  setLayout: { args: ['rect', 'animateMs'], defaults: { animateMs: 0 } },
  setBackdrop: ['rgb'],
  setOverlay: { args: ['open', 'backdrop'], defaults: { backdrop: false } },
  backdropPainted: ['gen'],
  // permission asks
  getMedia: [],
  answerMedia: ['no', 'ver', 'choice'],
  // extensions
  addExtension: ['file'],
  removeExtension: ['id'],
  setExtensionsOn: ['on'],
  setServiceExtensions: ['id', 'ids'],
  extensionsStatus: [],
  extensionPopups: ['serviceId'],
  openExtensionPopup: ['serviceId', 'extId'],
  // updates
  updateReady: [],
  checkForUpdates: [],
  updateStatus: [],
  installUpdate: [],
  updatedTo: [],
} as const satisfies Record<string, ArgList>;

// Methods whose command is not the snake_case form of their name.
const RENAMED: Partial<Record<keyof typeof COMMANDS, string>> = {
  fullscreen: 'window_fullscreen',
  passkeys: 'get_passkeys',
  webrtc: 'get_webrtc',
  appMenu: 'get_app_menu',
  sandbox: 'get_sandbox',
  diagnostics: 'get_diagnostics',
  memory: 'get_memory',
};

export function commandName(method: string): string {
  return RENAMED[method as keyof typeof COMMANDS] ?? method.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
}

export const COMMAND_METHODS = Object.keys(COMMANDS) as (keyof typeof COMMANDS)[];
