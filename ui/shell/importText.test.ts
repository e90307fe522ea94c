import { describe, expect, it } from 'vitest';
import {
  addedLines,
  addLinks,
  backupOutcome,
  confirmTitle,
  ferdiumOutcome,
  isEmptyPreview,
  linkNote,
  moreServicesLine,
  readSummary,
  settingRow,
  settingValue,
  sizeText,
  skippedLine,
  summaryLine,
  websiteNotes,
  type AddedEntry,
  type ImportSummary,
} from './importText';

function summary(extra: Partial<ImportSummary> = {}): ImportSummary {
  return readSummary({ services: 0, workspaces: 0, existing: 0, skippedTotal: 0, skipped: [], settings: [], added: [], extras: 0, ...extra });
}

const skipped = (n: number, recipe: string | null = null) =>
  Array.from({ length: n }, (_, i) => ({ name: `S${i + 1}`, reason: i === 0 ? 'no web address' : '', recipe }));

function entry(extra: Partial<AddedEntry> = {}): AddedEntry {
  return { name: 'Chat', host: 'chat.example.com', css: null, cssFetches: false, script: null, scriptOff: false, userAgent: null, openHosts: [], ...extra };
}

describe('the skipped line', () => {
  it.each([
    [0, 0, ''],
    [1, 1, 'Skips 1: S1 (no web address).'],
    [6, 6, 'Skips 6: S1 (no web address); S2; S3; S4; S5; S6.'],
    [9, 9, 'Skips 9: S1 (no web address); S2; S3; S4; S5; S6; and 3 more.'],
    // The core lists at most ten of them; the total says how many there were.
    [10, 25, 'Skips 25: S1 (no web address); S2; S3; S4; S5; S6; and 19 more.'],
  ])('%i listed of %i', (listed, total, line) => {
    expect(skippedLine(summary({ skipped: skipped(listed), skippedTotal: total }))).toBe(line);
  });

  it('Add links only for listed items that have a recipe', () => {
    const list = [...skipped(6), { name: 'Late', reason: 'needs a team', recipe: 'slack' }];
    list[2].recipe = 'whatsapp';
    const p = summary({ skipped: list, skippedTotal: 7 });
    expect(addLinks(p).map((s) => s.name)).toEqual(['S3']);
  });
});

describe('the confirmation', () => {
  it.each([
    [{}, 'backup', 'Nothing new in this file', ''],
    [{ services: 2, workspaces: 1 }, 'backup', 'Restore from this backup?', 'Adds 2 services and 1 workspace.'],
    [{ services: 1, existing: 3 }, 'ferdium', 'Import from this file?', 'Adds 1 service. 3 already here.'],
    [{ existing: 2, skippedTotal: 4 }, 'ferdium', 'Nothing new in this file', '2 already here. Skips 4.'],
    [{ settings: [{ key: 'theme', from: 'light', to: 'dark' }] }, 'backup', 'Restore from this backup?', ''],
  ] as const)('%j (%s)', (fields, kind, title, line) => {
    const p = summary(fields as Partial<ImportSummary>);
    expect(confirmTitle(p, kind)).toBe(title);
    expect(summaryLine(p)).toBe(line);
  });

  it.each([
    [{ services: 1, skipped: skipped(1, 'slack'), skippedTotal: 1 }, 'Each Add link first imports the rest of the file.'],
    [{ services: 1, extras: 1, skipped: skipped(1, 'slack'), skippedTotal: 1 }, /^Each Add link first imports the rest of the file, without extras\./],
    [{ services: 1, settings: [{ key: 'theme', from: 1, to: 2 }], skipped: skipped(1, 'slack'), skippedTotal: 1 }, /without extras/],
    [{ skipped: skipped(1, 'slack'), skippedTotal: 1 }, ''],
    [{ services: 1, skipped: skipped(1), skippedTotal: 1 }, ''],
  ])('link note %#', (fields, note) => {
    const text = linkNote(summary(fields as Partial<ImportSummary>));
    if (typeof note === 'string') expect(text).toBe(note);
    else expect(text).toMatch(note);
  });

  it('website notes list five names and count the rest', () => {
    const notes = websiteNotes(
      summary({
        siteServices: { total: 1, names: ['Wiki'] },
        plainSites: { total: 7, names: ['A', 'B', 'C', 'D', 'E'] },
      }),
    );
    expect(notes).toEqual([
      '1 service comes in as a website at its usual address (Ombrix has no recipe for it; unread only when the page title shows a count): Wiki',
      '7 services come in as websites at the addresses in your file (unread only when the page title shows a count): A, B, C, D, E, and 2 more',
    ]);
  });

  it.each([
    ['autoUpdate', true, false, 'Check for updates automatically', 'On → Off'],
    ['dndUntil', 1_700_000_000_000, null, 'Notifications paused until', /→ Not paused$/],
    ['hibernateAfterMinutes', 0, 30, 'Sleep after', 'Never → 30 min'],
    ['maxBackground', 0, 3, 'Services loaded in the background', 'No limit → 3'],
    ['checkAsleepMinutes', 0, 5, 'Check sleeping services', 'Off → 5 min'],
    ['sidebarWidth', 232, 280, 'Sidebar width', '232 px → 280 px'],
    ['uiZoom', 1, 1.25, 'Interface size', '100% → 125%'],
    ['theme', 'system', 'dark', 'Theme', 'System → Dark'],
    ['accent', null, '#3b82f6', 'Accent colour', 'Off → #3b82f6'],
    ['language', 'en', 'de', 'language', 'En → De'],
    ['quietHours', { from: 1320, to: 420, days: 31 }, { from: 0, to: 480 }, 'Quiet hours', '22:00 to 07:00, Mo Tu We Th Fr → 00:00 to 08:00'],
    ['spellLanguages', ['en'], ['en', 'de'], 'spellLanguages', '["en"] → ["en","de"]'],
  ])('setting %s', (key, from, to, label, values) => {
    const row = settingRow({ key, from, to });
    expect(row.label).toBe(label);
    if (typeof values === 'string') expect(row.values).toBe(values);
    else expect(row.values).toMatch(values);
  });

  it('a paused-until time reads as a date and a time', () => {
    expect(settingValue('dndUntil', new Date(2026, 0, 5, 14, 30).getTime())).toMatch(/2026.*(2:30|14:30)/);
  });

  it.each([
    [1, '1 byte'],
    [1023, '1,023 bytes'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
  ])('size %i', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [entry(), 'backup', []],
    [entry({ css: 10, cssFetches: true, script: 2048, scriptOff: true }), 'backup', ['Custom CSS, 10 bytes, loads from the web', 'User script, 2.0 KB, switched off']],
    [
      entry({ css: 10, script: 20, userAgent: 'Mozilla/5.0 X', openHosts: ['a.com', 'b.com'] }),
      'ferdium',
      [
        'Custom CSS, 10 bytes, from your Ferdium folder',
        'User script, 20 bytes, from your Ferdium folder, saved but switched off',
        'User agent: Mozilla/5.0 X',
        'Opens in Ombrix: a.com, b.com',
      ],
    ],
  ] as const)('added lines %#', (e, kind, lines) => {
    expect(addedLines(e, kind)).toEqual(lines);
  });

  it.each([
    [{ services: 2, added: [entry(), entry()] }, ''],
    [{ services: 25, extras: 1, added: [entry({ css: 1 }), entry()] }, 'And 23 more.'],
    [{ services: 25, extras: 4, added: [entry({ css: 1 }), entry()] }, 'And 23 more, 3 of them with custom CSS, a user script, a user agent or hosts to open in Ombrix.'],
  ])('more services %#', (fields, line) => {
    expect(moreServicesLine(summary(fields as Partial<ImportSummary>))).toBe(line);
  });
});

describe('outcome toasts', () => {
  it.each([
    [{ settings: [{ key: 'theme', from: 'light', to: 'dark' }] }, 'Settings restored. Every service in that backup was already here.'],
    [{}, 'Every service in that backup was already here.'],
    [{ services: 1 }, 'Restored 1 service from the backup.'],
    [{ services: 3, settings: [{ key: 'theme', from: 'light', to: 'dark' }] }, 'Restored 3 services and the settings from the backup.'],
    [
      { services: 12, skipped: skipped(2), skippedTotal: 10 },
      'Restored 12 services from the backup. Skipped 10: S1 (no web address), S2, ….',
    ],
    [{ skipped: skipped(1), skippedTotal: 1 }, 'Every service in that backup was already here. Skipped 1: S1 (no web address).'],
  ])('backup %j', (fields, text) => {
    expect(backupOutcome(summary(fields as Partial<ImportSummary>))).toBe(text);
  });

  it.each([
    [{}, null, 'There was nothing to import.'],
    [{ existing: 4 }, null, 'Everything in that file was already here.'],
    [{ services: 2, workspaces: 1, existing: 1 }, 'Mail', 'Imported 2 services and 1 workspace. 1 already here. Sign in next: Mail.'],
    [{ workspaces: 2 }, 'Mail', 'Imported 2 workspaces.'],
    [
      { services: 1, skipped: skipped(2), skippedTotal: 3 },
      null,
      'Imported 1 service. Skipped 3: S1 (no web address), S2, ….',
    ],
    [{ existing: 1, skipped: skipped(1), skippedTotal: 1 }, null, 'Everything in that file was already here. Skipped 1: S1 (no web address).'],
  ])('ferdium %j, next %s', (fields, next, text) => {
    expect(ferdiumOutcome(summary(fields as Partial<ImportSummary>), next)).toBe(text);
  });

  it('an empty preview is one without services, workspaces and settings', () => {
    expect(isEmptyPreview(summary({ existing: 3, skippedTotal: 2 }))).toBe(true);
    expect(isEmptyPreview(summary({ workspaces: 1 }))).toBe(false);
  });
});
