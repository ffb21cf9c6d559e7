// What the panels keep between sessions, in the default key-value instance. Every reader falls
// back to the default when the stored text is missing or malformed, so a damaged value never
// breaks a panel; the next write replaces it.
import { storage } from '../common/kv';
import type { StorageAdapter } from '../host/storage';

export const FAVORITE_BRUSHES_KEY = 'favorite-brushes';
export const USER_PALETTE_KEY = 'user-palette-v1';
export const SEEN_NEW_BRUSHES_KEY = 'seen-new-brushes';
export const FRAME_TIMELINE_LAYOUT_KEY = 'frame-timeline-layout';

export const DEFAULT_FAVORITE_BRUSHES: readonly string[] = ['neon', 'electric'];
export const MAX_PALETTE_COLORS = 40;
export const DEFAULT_PALETTE: readonly string[] = [
  '#FF3B30',
  '#FF9500',
  '#FFCC00',
  '#34C759',
  '#007AFF',
  '#5856D6',
  '#AF52DE',
  '#8E8E93',
];

export type TimelineLayout = 'strip' | 'wheel';

function readStringArray(store: StorageAdapter, key: string): string[] | undefined {
  const text = store.getString(key);
  if (text === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    if (Array.isArray(value) && value.every((item) => typeof item === 'string')) return value as string[];
  } catch {
    // Malformed text reads as absent.
  }
  return undefined;
}

export function readFavoriteBrushes(store: StorageAdapter = storage()): string[] {
  return readStringArray(store, FAVORITE_BRUSHES_KEY) ?? [...DEFAULT_FAVORITE_BRUSHES];
}

/** Adds or removes a favourite and stores the list at once; returns the new list. */
export function toggleFavoriteBrush(brushId: string, store: StorageAdapter = storage()): string[] {
  const favorites = readFavoriteBrushes(store);
  const next = favorites.includes(brushId) ? favorites.filter((id) => id !== brushId) : [...favorites, brushId];
  store.set(FAVORITE_BRUSHES_KEY, JSON.stringify(next));
  return next;
}

export function readPalette(store: StorageAdapter = storage()): string[] {
  return (readStringArray(store, USER_PALETTE_KEY) ?? [...DEFAULT_PALETTE]).slice(0, MAX_PALETTE_COLORS);
}

export type PaletteAddResult = 'added' | 'present' | 'full';

/** Adds a colour (in capitals) unless it is there already or the palette is full. */
export function addPaletteColor(color: string, store: StorageAdapter = storage()): PaletteAddResult {
  const palette = readPalette(store);
  const entry = color.toUpperCase();
  if (palette.some((existing) => existing.toUpperCase() === entry)) return 'present';
  if (palette.length >= MAX_PALETTE_COLORS) return 'full';
  store.set(USER_PALETTE_KEY, JSON.stringify([...palette, entry]));
  return 'added';
}

/** Removes the entry at one position, leaving any equal entries elsewhere alone. */
export function removePaletteEntry(index: number, store: StorageAdapter = storage()): string[] {
  const palette = readPalette(store);
  if (index < 0 || index >= palette.length) return palette;
  const next = palette.filter((_, position) => position !== index);
  store.set(USER_PALETTE_KEY, JSON.stringify(next));
  return next;
}

export function readSeenNewBrushes(store: StorageAdapter = storage()): string[] {
  return readStringArray(store, SEEN_NEW_BRUSHES_KEY) ?? [];
}

export function markBrushSeen(brushId: string, store: StorageAdapter = storage()): void {
  const seen = readSeenNewBrushes(store);
  if (!seen.includes(brushId)) store.set(SEEN_NEW_BRUSHES_KEY, JSON.stringify([...seen, brushId]));
}

export function readTimelineLayout(store: StorageAdapter = storage()): TimelineLayout {
  return store.getString(FRAME_TIMELINE_LAYOUT_KEY) === 'wheel' ? 'wheel' : 'strip';
}

export function writeTimelineLayout(layout: TimelineLayout, store: StorageAdapter = storage()): void {
  store.set(FRAME_TIMELINE_LAYOUT_KEY, layout);
}
