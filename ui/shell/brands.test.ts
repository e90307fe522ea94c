import { describe, expect, it, vi } from 'vitest';
import { brandCandidates, createBrandLookup, type BrandEntry } from './brands';

describe('brand candidates', () => {
  it.each([
    ['Acme Wiki', 'https://wiki.acme.com/', ['acmewiki', 'acme', 'wiki']],
    ['HN', 'https://news.ycombinator.com/', ['ycombinator', 'news']],
    ['BBC', 'https://www.bbc.co.uk/news', []],
    ['G', 'https://www.guardian.co.uk/', ['guardian']],
    ['Mail', 'https://mail.example.org/', ['mail', 'example']],
    ['Box', 'https://app.box.com/', ['box']],
    ['Router', 'http://192.168.1.1/', ['router']],
    ['X', 'http://intranet:8080/', []],
  ])('%s at %s', (name, url, expected) => {
    expect(brandCandidates(name, url)).toEqual(expected);
  });
});

describe('the brand lookup', () => {
  const files: Record<string, BrandEntry[]> = {
    a: [['acme', 'Acme', 'FF0000', 'M1 1']],
    w: [['wiki', 'Wiki', '00FF00', 'M2 2']],
  };

  it('takes the first candidate that is a slug and fetches each file once', async () => {
    const fetchFile = vi.fn(async (c: string) => files[c] ?? []);
    const { lookup } = createBrandLookup(fetchFile);
    expect(await lookup('Acme Wiki', 'https://wiki.acme.com/')).toEqual({ color: '#FF0000', path: 'M1 1' });
    expect(await lookup('Nothing', 'https://wiki.nothing.example/')).toEqual({ color: '#00FF00', path: 'M2 2' });
    expect(await lookup('Zzzz', 'http://10.0.0.1/')).toBeNull();
    expect(fetchFile.mock.calls.map(([c]) => c).sort()).toEqual(['a', 'n', 'w', 'z']);
  });

  it('rejects when a file cannot be had, and asks again the next time', async () => {
    let fail = true;
    const fetchFile = vi.fn(async (c: string) => {
      if (fail) throw new Error('offline');
      return files[c] ?? [];
    });
    const { lookup } = createBrandLookup(fetchFile);
    await expect(lookup('Acme', 'https://acme.com/')).rejects.toThrow('offline');
    fail = false;
    expect(await lookup('Acme', 'https://acme.com/')).toEqual({ color: '#FF0000', path: 'M1 1' });
  });
});
