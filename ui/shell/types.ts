// The records the chrome reads from the core, as far as the chrome itself looks into them. Every record may
// carry more keys than listed; the chrome passes those through untouched.

export type Permission = 'ask' | 'allow' | 'deny';

export interface Brand {
  color: string;
  path: string;
}

export interface Service {
  id: string;
  recipeId: string;
  name: string;
  url: string;
  icon?: string;
  brand?: Brand | null;
  tileLabel?: string;
  tileColor?: string;
  workspaceIds: string[];
  enabled: boolean;
  notifications: boolean;
  badge: boolean;
  keepAwake: boolean;
  muted: boolean;
  darkPages: boolean;
  private: boolean;
  hideText?: boolean;
  key?: string;
  unreadSelector?: string;
  [key: string]: unknown;
}

export interface Workspace {
  id: string;
  name: string;
  color?: string;
  label?: string;
  order?: string[];
  [key: string]: unknown;
}

export interface Settings {
  theme?: string;
  accent?: string;
  systemAccent?: boolean;
  showDisabled?: boolean;
  hardwareAcceleration?: boolean;
  [key: string]: unknown;
}

export interface AppState {
  services: Service[];
  workspaces: Workspace[];
  settings: Settings;
  activeWorkspace?: string | null;
  activeService?: string | null;
  platform?: string;
  [key: string]: unknown;
}

export type Status = 'hibernated' | 'loading' | 'ready';

export interface RuntimeStatus {
  id: string;
  status: Status;
  unread?: number;
  attention?: boolean;
  title?: string;
  favicon?: string | null;
  url?: string;
  unresponsive?: boolean;
  crashed?: boolean;
  failed?: boolean;
  [key: string]: unknown;
}

export interface DownloadRow {
  id: string;
  name: string;
  state: string;
  total?: number;
  received?: number;
  finished?: number;
  service?: string;
  opens?: boolean;
  pending?: 'ask' | 'move' | null;
  [key: string]: unknown;
}

export interface UpdateInfo {
  version: string;
  onQuit: boolean;
}

export interface MediaAsk {
  no: number;
  [key: string]: unknown;
}
