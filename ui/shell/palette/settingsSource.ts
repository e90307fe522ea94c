// The settings the palette offers for a query, from the same index and scoring as the Settings panel's finder.
import { findSettings, readHello, settingsShown } from '../settingsIndex';

export interface SettingMatch {
  id: string;
  title: string;
  section: string; // the section to open
  sectionTitle: string; // shown under the title
  score: number;
}

export function findSettingsRows(query: string): SettingMatch[] {
  return findSettings(query);
}

// The Windows Hello row is offered only once the core has said it is there; the palette asks when it opens,
// unless the answer is known already.
export function learnHello(): void {
  if (!('lock-hello' in settingsShown)) void readHello();
}
