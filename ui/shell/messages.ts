// Message catalogues: a map from id to a text or a counted pair, with {name} placeholders.

export type Counted = { one: string; other: string };
export type Catalogue = Record<string, string | Counted>;
export type Vars = Record<string, string | number>;

let locale: string | undefined;

// The user's locale for numbers and dates; undefined means the page's default.
export function setLocale(tag: string | undefined): void {
  locale = tag;
}

// One formatter per locale: making one costs far more than using it.
let formatter: { locale: string | undefined; format: Intl.NumberFormat } | null = null;

export function formatNumber(n: number): string {
  if (!formatter || formatter.locale !== locale) formatter = { locale, format: new Intl.NumberFormat(locale) };
  return formatter.format.format(n);
}

// Made at the first counted text rather than as the chrome's script is read: the first frame waits for that.
let englishPlural: Intl.PluralRules | undefined;

function pick(entry: string | Counted, vars: Vars | undefined): string {
  if (typeof entry === 'string') return entry;
  const n = vars?.n;
  if (typeof n === 'number' && (englishPlural ??= new Intl.PluralRules('en')).select(n) === 'one') return entry.one;
  return entry.other;
}

export function fill(text: string, vars: Vars): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => {
    if (!Object.hasOwn(vars, name)) return whole;
    const value = vars[name];
    return typeof value === 'number' ? formatNumber(value) : value;
  });
}

// An unknown id gives the id itself, so a missing text shows up instead of vanishing.
export function messages(catalogue: Catalogue): (id: string, vars?: Vars) => string {
  return (id, vars) => {
    const entry = catalogue[id];
    if (entry === undefined) return id;
    const text = pick(entry, vars);
    return vars ? fill(text, vars) : text;
  };
}
