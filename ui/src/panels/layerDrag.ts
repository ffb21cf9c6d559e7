// Layer list arithmetic. The list shows layers top first while the engine counts from the
// bottom, so every index that leaves the panel is converted here.

export const LAYER_ROW_PITCH = 46;

/** Engine index (0 = bottom) of the row at a list position (0 = top). */
export function engineIndexOfRow(row: number, count: number): number {
  return count - 1 - row;
}

/**
 * The list position a dragged row lands on: one row per 46 px of vertical movement, rounded, so a
 * drag of less than half a row (23 px) leaves the row where it was; clamped to the list.
 */
export function dropRow(startRow: number, dy: number, count: number): number {
  const moved = Math.round(dy / LAYER_ROW_PITCH);
  return Math.min(count - 1, Math.max(0, startRow + moved));
}

/** The engine move for a drag, or undefined when the row stays in place. */
export function reorderForDrag(startRow: number, dy: number, count: number): { from: number; to: number } | undefined {
  const target = dropRow(startRow, dy, count);
  if (target === startRow) return undefined;
  return { from: engineIndexOfRow(startRow, count), to: engineIndexOfRow(target, count) };
}

/** The name a rename commits: the trimmed text, or undefined when it is blank or unchanged. */
export function renamedLayerName(typed: string, current: string): string | undefined {
  const name = typed.trim();
  return name === '' || name === current ? undefined : name;
}
