// The actions run from the palette, newest first, for the page's life: the empty view suggests them again.
const LIMIT = 8;
let runs: string[] = [];

export function rememberRun(id: string): void {
  runs = [id, ...runs.filter((r) => r !== id)].slice(0, LIMIT);
}

export function recentlyRun(): readonly string[] {
  return runs;
}
