import { Brush, Clock, Grid3x3, Heart, Highlighter, Leaf, Palette, Pencil, PenTool, Sparkles, SprayCan, Signature } from 'lucide-react';
import type { ReactNode } from 'react';
import type { PickerCategoryId } from './brushSearch';

const ICONS: Record<PickerCategoryId, typeof Brush> = {
  recents: Clock,
  favorites: Heart,
  scribble: Signature,
  pixel: Grid3x3,
  pencil: Pencil,
  feutre: PenTool,
  marker: Highlighter,
  painting: Palette,
  texture: SprayCan,
  particles: Sparkles,
  nature: Leaf,
};

export function categoryIcon(id: PickerCategoryId): ReactNode {
  const Icon = ICONS[id];
  return <Icon aria-hidden className="brush-category-icon" />;
}
