// The palette's text matching: normalised text, a score of a query against a text (found, initials, letters
// in order), and the one-typo fallback.

const CACHE_LIMIT = 4096;
const cache = new Map<string, string>();

// Decomposed, without combining marks, lower case; kept for the next keystroke (the rows hardly change).
export function normalise(text: string): string {
  const known = cache.get(text);
  if (known !== undefined) return known;
  if (cache.size >= CACHE_LIMIT) cache.clear();
  const plain = text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
  cache.set(text, plain);
  return plain;
}

const SEPARATORS = new Set([' ', '\t', '\n', '-', '_', '.', '(']);
const WORD_SEPARATORS = new Set([...SEPARATORS, ')']);

function isSeparator(c: string | undefined): boolean {
  return c !== undefined && (SEPARATORS.has(c) || /\s/.test(c));
}

function isWordSeparator(c: string | undefined): boolean {
  return c !== undefined && (WORD_SEPARATORS.has(c) || /\s/.test(c));
}

const VOWELS = new Set(['a', 'e', 'i', 'o', 'u', 'y']);

// Word starts of a text, and which word each character belongs to.
function wordsOf(text: string): { starts: Set<number>; word: number[] } {
  const starts = new Set<number>();
  const word: number[] = [];
  let n = -1;
  for (let i = 0; i < text.length; i++) {
    const sep = isWordSeparator(text[i]);
    if (!sep && (i === 0 || isWordSeparator(text[i - 1]))) {
      starts.add(i);
      n++;
    }
    word.push(sep ? -1 : n);
  }
  return { starts, word };
}

// "sl" in "spotify library": the query's letters as the starts of the text's words.
export function initialsScore(query: string, text: string, strict: boolean): number {
  const { starts, word } = wordsOf(text);
  const first = [...starts].filter((i) => text[i] === query[0]).slice(0, 8);
  for (const start of first) {
    let at = start;
    let allInitial = true;
    let matched = true;
    for (let k = 1; k < query.length && matched; k++) {
      const c = query[k];
      let found = -1;
      for (let j = at + 1; j < text.length; j++) {
        if (text[j] !== c) continue;
        const begins = starts.has(j);
        const next = j === at + 1;
        if (VOWELS.has(c) && !next && !begins) continue;
        if (query.length <= 2 && !begins && word[j] !== word[at]) continue;
        if (strict && query.length >= 3 && !begins && !next) continue;
        found = j;
        break;
      }
      if (found < 0) matched = false;
      else {
        if (!starts.has(found)) allInitial = false;
        at = found;
      }
    }
    if (matched) return (start === 0 ? 15 : 10) + (allInitial ? 10 : 0);
  }
  return -1;
}

// Both normalised. Higher is better; -1 is no match.
export function matchScore(query: string, text: string, wordsOnly = false, strict = false): number {
  if (query === '') return 0;
  const p = text.indexOf(query);
  if (p >= 0) return 100 - p + (p === 0 ? 40 : isSeparator(text[p - 1]) ? 25 : 0);
  if (query.length <= 4) return wordsOnly ? -1 : initialsScore(query, text, strict);
  let score = 0;
  let last = -2;
  for (const c of query) {
    const found = text.indexOf(c, last + 1);
    if (found < 0) return -1;
    if (found === last + 1 && last >= 0) score += 4;
    else if (found === 0 || isSeparator(text[found - 1])) score += 3;
    else score += 1;
    last = found;
  }
  return score;
}

// Exactly one substitution, insertion, deletion or swap of neighbours between a and b.
export function oneEdit(a: string, b: string): boolean {
  if (a === b) return false;
  if (a.length === b.length) {
    const diff: number[] = [];
    for (let i = 0; i < a.length && diff.length <= 2; i++) if (a[i] !== b[i]) diff.push(i);
    if (diff.length === 1) return true;
    return diff.length === 2 && diff[1] === diff[0] + 1 && a[diff[0]] === b[diff[1]] && a[diff[1]] === b[diff[0]];
  }
  const [short, long] = a.length < b.length ? [a, b] : [b, a];
  if (long.length - short.length !== 1) return false;
  let i = 0;
  while (i < short.length && short[i] === long[i]) i++;
  return short.slice(i) === long.slice(i + 1);
}

// "gmial" for "gmail": a query of 5 to 32 characters one slip away from the text, one of its words, or a
// beginning of either about as long as the query.
export function oneTypo(query: string, text: string): boolean {
  if (query.length < 5 || query.length > 32) return false;
  const words = [text, ...text.split(/[\s\-_.()]+/).filter(Boolean)];
  // Typed right is no typo.
  if (words.some((w) => w.startsWith(query))) return false;
  for (const w of words) {
    for (const len of [query.length - 1, query.length, query.length + 1]) {
      if (len > w.length) continue;
      const prefix = w.slice(0, len);
      if (oneEdit(query, prefix)) return true;
    }
  }
  return false;
}
