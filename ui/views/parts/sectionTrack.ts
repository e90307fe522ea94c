// Which section a scrolling area is at: the last listed section in the band from 44 px below its top to 60% of
// its height; at the very top the first, at the very bottom the last; with none in the band, the last whose top
// is above the band.
export interface SectionBox {
  id: string;
  top: number; // relative to the scrolling area's visible top
}

export function currentSection(
  boxes: readonly SectionBox[],
  view: { scrollTop: number; scrollHeight: number; clientHeight: number },
): string | null {
  if (boxes.length === 0) return null;
  if (view.scrollTop <= 0) return boxes[0].id;
  if (view.scrollTop + view.clientHeight >= view.scrollHeight - 2) return boxes[boxes.length - 1].id;
  const bandTop = 44;
  const bandBottom = view.clientHeight * 0.6;
  const inBand = boxes.filter((b) => b.top >= bandTop && b.top <= bandBottom);
  if (inBand.length > 0) return inBand[inBand.length - 1].id;
  const above = boxes.filter((b) => b.top < bandTop);
  return above.length > 0 ? above[above.length - 1].id : boxes[0].id;
}
