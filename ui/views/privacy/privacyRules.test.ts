import { describe, expect, it } from 'vitest';
import type { Service } from '../../shell/types';
import {
  autoBackupTexts,
  backupDate,
  canReset,
  effectiveAnswer,
  hasAnswer,
  lockAfterButton,
  lockAfterStep,
  passwordProblem,
  permissionList,
  privacyNote,
  restoredNote,
  sandboxSentence,
} from './privacyRules';

function svc(id: string, extra: Partial<Service> = {}): Service {
  return {
    id,
    recipeId: 'custom',
    name: id,
    url: `https://${id}.example.com/`,
    workspaceIds: [],
    enabled: true,
    notifications: true,
    badge: true,
    keepAwake: false,
    muted: false,
    darkPages: false,
    private: false,
    ...extra,
  };
}

describe('a new password', () => {
  it.each([
    ['abc', 'abc', { field: 0, text: 'Use at least 4 characters.' }],
    ['', '', { field: 0, text: 'Use at least 4 characters.' }],
    // Counted in characters, not UTF-16 units: three emoji are three characters.
    ['😀😀😀', '😀😀😀', { field: 0, text: 'Use at least 4 characters.' }],
    ['abcd', 'abce', { field: 1, text: 'The passwords don’t match.' }],
    ['abc', 'xyz', { field: 0, text: 'Use at least 4 characters.' }],
    ['abcd', 'abcd', null],
    ['äöüß', 'äöüß', null],
  ])('%j repeated as %j', (first, repeat, problem) => {
    expect(passwordProblem(first, repeat)).toEqual(problem);
  });
});

describe('lock when away', () => {
  it.each([
    [15, 5, 'save'],
    [15, 1, 'save'],
    [0, 5, 'save'],
    [15, 60, 'confirm'],
    [5, 0, 'confirm'],
    [1, 15, 'confirm'],
    [15, 15, 'none'],
    [0, 0, 'none'],
  ] as const)('from %i to %i', (current, next, step) => {
    expect(lockAfterStep(current, next)).toBe(step);
  });

  it.each([
    [60, 'Lock after 1 h'],
    [5, 'Lock after 5 min'],
    [0, 'Never lock when away or idle'],
  ])('the button for %i', (minutes, text) => {
    expect(lockAfterButton(minutes)).toBe(text);
  });
});

describe('the privacy note', () => {
  it.each([
    ['On', 'Pages can’t read your files.'],
    ['On (full)', 'Pages can’t read your files.'],
    ['Off: the kernel refused it', 'Sandbox off: the kernel refused it'],
    ['Unknown yet', 'Unknown yet'],
    [null, ''],
  ])('sandbox %j', (answer, sentence) => {
    expect(sandboxSentence(answer)).toBe(sentence);
  });

  it('joins the passkeys and sandbox sentences after the lead', () => {
    const { desc } = privacyNote(false, 'On', 'windows');
    expect(desc).toBe(
      'No telemetry or crash reports are sent. Service pages load from their own sites, and sign-ins stay on this computer. ' +
        'Passkeys and security keys don’t work with this system’s web engine: sign in with your password and another two-step method. ' +
        'Pages can’t read your files.',
    );
    expect(privacyNote(true, null, 'windows').desc).not.toMatch(/Passkeys|Pages can’t/);
    expect(privacyNote(null, null, 'windows').desc).not.toMatch(/Passkeys/);
  });

  it('says where sign-ins are kept by the engine of the platform', () => {
    const windows = privacyNote(null, null, 'windows').tip;
    const linux = privacyNote(null, null, 'linux').tip;
    expect(windows).toContain('encrypted by WebView2 with your Windows account');
    expect(linux).not.toMatch(/WebView2|Windows account|encrypted by/);
    expect(linux).toContain('unencrypted in each service’s own folder');
    for (const tip of [windows, linux]) {
      expect(tip.startsWith('“Search the web for”')).toBe(true);
      expect(tip.endsWith('The daily copies next to Ombrix’s settings are plain files, like the settings file.')).toBe(true);
    }
  });
});

describe('site permissions', () => {
  const list = [
    svc('plain'),
    svc('cam', { media: 'allow' }),
    svc('where', { location: 'deny' }),
    svc('privateAllowed', { private: true, location: 'allow' }),
    svc('privateDenied', { private: true, media: 'deny' }),
    svc('screenOnly', { screen: 'allow' }),
  ];

  it.each([
    ['plain', false, false],
    ['cam', true, true],
    ['where', true, true],
    // An old allow of a private service is asking: it doesn't count, but Reset still clears it.
    ['privateAllowed', false, true],
    ['privateDenied', true, true],
    ['screenOnly', false, true],
  ])('%s: listed %s, resettable %s', (id, listed, resettable) => {
    const service = list.find((s) => s.id === id)!;
    expect(hasAnswer(service)).toBe(listed);
    expect(canReset(service)).toBe(resettable);
  });

  it('a private service shows its old allow as Ask', () => {
    expect(effectiveAnswer(list[3], 'location')).toBe('ask');
    expect(effectiveAnswer(svc('x', { location: 'allow' }), 'location')).toBe('allow');
  });

  it('the filter hides services without an answer', () => {
    const only = permissionList(list, false);
    expect(only.shown.map((s) => s.id)).toEqual(['cam', 'where', 'privateDenied']);
    expect(only.hidden).toBe(3);
    expect(permissionList(list, true).hidden).toBe(0);
  });
});

describe('the restored note', () => {
  it.each([
    [false, 'Settings were restored from the backup of 2026-12-01. If you used the app lock or a custom download folder, set them again.'],
    [true, 'Settings were restored from the backup of 2026-12-01. If you used a custom download folder, set it again.'],
  ])('lock set %s', (lockSet, text) => {
    expect(restoredNote('2026-12-01', lockSet)).toBe(text);
  });
});

describe('automatic backups', () => {
  it.each([
    ['2026-03-04', new Date(2026, 2, 4)],
    ['2026-3-4', null],
    [null, null],
    [17, null],
  ])('%j reads as local midnight', (text, date) => {
    expect(backupDate(text)).toEqual(date);
  });

  it('the texts with and without a last date', () => {
    const format = (d: Date) => `${d.getDate()}.${d.getMonth() + 1}.`;
    expect(autoBackupTexts(new Date(2026, 2, 4), format)).toEqual({
      desc: 'Last made 4.3.. A daily copy, newest 7 kept.',
      tip: expect.stringMatching(/^The last one was made on 4\.3\.\. Once a day Ombrix keeps/),
    });
    expect(autoBackupTexts(null, format).desc).toBe('None yet. A daily copy, newest 7 kept.');
  });
});
