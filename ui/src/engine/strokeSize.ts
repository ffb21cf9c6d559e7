export const STROKE_SIZE_MIN = 1;
export const STROKE_SIZE_MAX = 60;

function stepOf(size: number): number {
  if (size < 10) return 1;
  if (size < 30) return 2;
  return 5;
}

/** One step of the size keys: sizes snap to the grid of their range (6.8 up gives 7). */
export function stepStrokeSize(size: number, direction: 1 | -1): number {
  let next: number;
  if (direction > 0) {
    const step = stepOf(size);
    next = Math.floor(size / step) * step + step;
  } else {
    const step = stepOf(size - 0.000000001);
    next = Math.ceil(size / step) * step - step;
  }
  return Math.min(STROKE_SIZE_MAX, Math.max(STROKE_SIZE_MIN, next));
}
