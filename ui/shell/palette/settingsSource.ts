// The settings the palette offers for a query, from the same index and scoring as the Settings panel's finder.
import { findSettings } from '../settingsIndex';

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
