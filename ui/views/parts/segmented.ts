// Arrow keys in a segmented control: Right or Down selects the next option, Left or Up the previous, wrapping.
export function stepOption(count: number, at: number, key: string): number | null {
  const step = ({ ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 } as Record<string, number>)[key];
  if (!step || count === 0) return null;
  return (Math.max(0, at) + step + count) % count;
}
