// The settings the palette offers for a query. The settings index (titles, sections and words of every
// setting, with its own scoring) plugs in here; until it is there, the palette offers no setting rows.
export interface SettingMatch {
  id: string;
  title: string;
  section: string;
  score: number;
}

export function findSettingsRows(_query: string): SettingMatch[] {
  return [];
}
