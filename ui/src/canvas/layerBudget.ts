// How many layers a canvas may have on this device, from the reported memory.

const GIB = 2 ** 30;
const SMALL_CANVAS_SIDE = 1600;
const SMALL_CANVAS_FACTOR = 4;
const BYTES_PER_PIXEL = 4;

/** Bytes all layers together may take; null when the device reports no memory (no limit). */
export function layerBudgetBytes(memoryBytes: number | null): number | null {
  if (memoryBytes === null) return null;
  if (memoryBytes < 2.5 * GIB) return 200_000_000;
  if (memoryBytes < 4 * GIB) return 300_000_000;
  if (memoryBytes < 7 * GIB) return 600_000_000;
  return 900_000_000;
}

export function layerCostBytes(width: number, height: number, memoryBytes: number | null): number {
  const base = width * height * BYTES_PER_PIXEL;
  const roomy = memoryBytes === null || memoryBytes >= 4 * GIB;
  return Math.max(width, height) <= SMALL_CANVAS_SIDE && roomy ? base * SMALL_CANVAS_FACTOR : base;
}

/** At least one layer; Infinity when there is no limit. */
export function maxLayers(width: number, height: number, memoryBytes: number | null): number {
  const budget = layerBudgetBytes(memoryBytes);
  if (budget === null) return Number.POSITIVE_INFINITY;
  return Math.max(Math.floor(budget / layerCostBytes(width, height, memoryBytes)), 1);
}

/** Too big to offer in the new-canvas dialog. */
export function canvasTooBig(width: number, height: number, memoryBytes: number | null): boolean {
  return maxLayers(width, height, memoryBytes) < 3;
}
