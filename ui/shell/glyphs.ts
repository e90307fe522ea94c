// The line glyphs of the categories (lucide), as element lists for the DOM and as SVG images for canvases.
import {
  Blocks,
  Bot,
  Code,
  FileText,
  LayoutDashboard,
  Mail,
  MessageCircle,
  NotebookPen,
  Phone,
  SquareCheck,
  Users,
  Video,
  type IconNode,
} from 'lucide';
import type { GlyphName } from './icons';

export const GLYPHS: Record<GlyphName, IconNode> = {
  'message-circle': MessageCircle,
  mail: Mail,
  'layout-dashboard': LayoutDashboard,
  users: Users,
  bot: Bot,
  code: Code,
  video: Video,
  phone: Phone,
  'notebook-pen': NotebookPen,
  blocks: Blocks,
  'file-text': FileText,
  'square-check': SquareCheck,
};

function escapeAttribute(value: string | number): string {
  return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// A data: address of the glyph drawn in `color` with the given stroke width, for an <img> or a canvas.
export function glyphUrl(name: GlyphName, color: string, strokeWidth = 2): string {
  const parts = GLYPHS[name].map(([tag, attrs]) => {
    const list = Object.entries(attrs)
      .map(([k, v]) => `${k}="${escapeAttribute(v as string | number)}"`)
      .join(' ');
    return `<${tag} ${list}/>`;
  });
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" ` +
    `stroke="${escapeAttribute(color)}" stroke-width="${strokeWidth}" stroke-linecap="round" stroke-linejoin="round">` +
    parts.join('') +
    '</svg>';
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}
