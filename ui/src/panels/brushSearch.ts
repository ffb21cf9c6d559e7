// Which brushes the picker lists: a search across the whole catalogue, or one category.
import { ALL_BRUSHES, BRUSH_CATEGORIES, findBrush, type BrushCategoryId, type BrushDefinition } from '../canvas/brushes';
import { foldForSearch, matchesAllWords } from '../common/textFold';

/** Every catalogue brush whose name holds all the typed words, in catalogue order. */
export function searchBrushes(query: string): BrushDefinition[] {
  const words = foldForSearch(query).split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return [];
  return ALL_BRUSHES.filter((brush) => matchesAllWords(brush.name, query));
}

/** A picker category: a catalogue category, or the brushes of the open drawing picked last. */
export type PickerCategoryId = BrushCategoryId | 'recents';

export interface PickerCategory {
  id: PickerCategoryId;
  labelKey: string;
  brushes: readonly BrushDefinition[];
}

const knownBrushes = (ids: readonly string[]): BrushDefinition[] => {
  const seen = new Set<string>();
  const brushes: BrushDefinition[] = [];
  for (const id of ids) {
    const brush = findBrush(id);
    if (brush && !seen.has(id)) {
      seen.add(id);
      brushes.push(brush);
    }
  }
  return brushes;
};

/**
 * The categories the chooser offers, in display order: "recents" first when the drawing has
 * recent brushes, and the favourites in their stored order.
 */
export function pickerCategories(favoriteIds: readonly string[], recentIds: readonly string[]): PickerCategory[] {
  const categories: PickerCategory[] = BRUSH_CATEGORIES.map((category) => ({
    id: category.id,
    labelKey: category.labelKey,
    brushes: category.id === 'favorites' ? knownBrushes(favoriteIds) : category.brushes,
  }));
  const recents = knownBrushes(recentIds);
  if (recents.length > 0) categories.unshift({ id: 'recents', labelKey: 'brushCategories.recents', brushes: recents });
  return categories;
}

/** The category shown first: the catalogue category holding the brush, else the first one. */
export function initialCategory(categories: readonly PickerCategory[], brushId: string): PickerCategoryId {
  const holder = categories.find(
    (category) => category.id !== 'recents' && category.id !== 'favorites' && category.brushes.some((brush) => brush.id === brushId),
  );
  return (holder ?? categories[0])?.id ?? 'favorites';
}
