import { describe, expect, it } from 'vitest';
import { extensionUseText, installedKey, readStatus, reachLines, useCount } from './extensions';

describe('extensionUseText', () => {
  it.each([
    [0, 'Not on in any service'],
    [1, 'On in 1 service'],
    [2, 'On in 2 services'],
    [1200, 'On in 1,200 services'],
  ])('%i', (n, text) => {
    expect(extensionUseText(n)).toBe(text);
  });

  it('counts the services that run it: on for them and not private', () => {
    const services = [
      { id: 'a', extensions: ['bw'], private: false },
      { id: 'b', extensions: ['bw', 'x'], private: false },
      { id: 'c', extensions: ['bw'], private: true },
      { id: 'd', extensions: ['x'], private: false },
      { id: 'e', private: false },
    ] as never[];
    expect(useCount(services, 'bw')).toBe(2);
    expect(useCount(services, 'none')).toBe(0);
  });
});

describe('ExtensionReach lines', () => {
  const ten = Array.from({ length: 10 }, (_, i) => `s${i}.example.com`);
  it.each([
    [{}, ['No page access']],
    [{ clipboard: true, optional: true }, ['No page access', 'Read and change the clipboard', 'Can ask for more later']],
    [{ allSites: true, sites: ['a.com'], cookies: true }, ['Read and change every page in the services you turn it on for', 'Read and change cookies']],
    [{ sites: ['a.com'] }, ['Read and change pages on a.com']],
    [{ sites: ['a.com', 'b.com'], moreSites: 1 }, ['Read and change pages on a.com, b.com and 1 more site']],
    [{ sites: ten, moreSites: 2 }, [`Read and change pages on ${ten.join(', ')} and 2 more sites`]],
    [{ other: ['tts', 'idle'] }, ['Other permissions: tts, idle']],
    [
      { allSites: true, nativeApps: true, clipboard: true, cookies: true, network: true, tabs: true, history: true, downloads: true, other: ['idle'], optional: true },
      [
        'Read and change every page in the services you turn it on for',
        'Talk to programs on this computer',
        'Read and change the clipboard',
        'Read and change cookies',
        'See and block network requests',
        'See tab titles and addresses',
        'Read your browsing history',
        'Manage downloads',
        'Other permissions: idle',
        'Can ask for more later',
      ],
    ],
  ])('%j', (reach, lines) => {
    expect(reachLines(reach)).toEqual(lines);
  });
});

describe('the status answer', () => {
  it.each([
    [{ supported: false, runtimeOk: null, reach: {} }, { supported: false, runtimeOk: null, reach: {} }],
    [{ supported: true, runtimeOk: false }, { supported: true, runtimeOk: false, reach: {} }],
    [null, { supported: true, runtimeOk: null, reach: {} }],
  ])('%j', (raw, status) => {
    expect(readStatus(raw)).toEqual(status);
  });

  it('a new version or folder of an installed extension changes its key', () => {
    const one = { id: 'bw', name: 'Bitwarden', version: '1.0', folder: 'bw-1' };
    const base = installedKey([one]);
    expect(installedKey([{ ...one, version: '1.1' }])).not.toBe(base);
    expect(installedKey([{ ...one, folder: 'bw-2' }])).not.toBe(base);
    expect(installedKey([{ ...one, name: 'Renamed' }])).toBe(base);
  });
});
