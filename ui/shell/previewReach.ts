import type * as actions from './actions';
import type { openView } from './views';

// Preview tests also drive the actions and open views, which sit above the client, while the preview host sits
// below it; the entry hands them in before anything asks the host.
export interface PreviewReach {
  openView: typeof openView;
  actions: typeof actions;
}

export const previewReach: Partial<PreviewReach> = {};
