// Frame timeline arithmetic. In frame-by-frame mode each layer is a frame and frames follow the
// engine's layer order, so a frame's index is its layer's engine index.

export const FRAME_THUMB_SIZE = 56;
export const FRAME_GAP = 8;
export const FRAME_PITCH = FRAME_THUMB_SIZE + FRAME_GAP;
export const FRAME_LONG_PRESS_MS = 250;
export const FRAME_DRAG_THRESHOLD = 6;
export const FPS_CHOICES: readonly number[] = [4, 6, 8, 12, 15, 18, 24, 30, 60];

export const WHEEL_SLOT_DEGREES = 27;
export const WHEEL_PX_PER_SLOT = 75;
export const WHEEL_DRAWN_RANGE = 4;

const clampIndex = (index: number, count: number): number => Math.min(count - 1, Math.max(0, index));

/** Where a picked-up frame lands after a horizontal drag: one place per thumbnail and gap. */
export function frameDropIndex(start: number, dx: number, count: number): number {
  return clampIndex(start + Math.round(dx / FRAME_PITCH), count);
}

/** Scroll offset that shows the focused frame as the third visible one. */
export function stripScrollFor(index: number): number {
  return Math.max(0, (index - 2) * FRAME_PITCH);
}

/** The frame under a scrubber position (0 = left end, 1 = right end). */
export function scrubbedFrame(fraction: number, count: number): number {
  if (count <= 0) return 0;
  return clampIndex(Math.floor(Math.min(1, Math.max(0, fraction)) * count), count);
}

/** The frame nearest the top after turning the wheel by `dragPx` from a focused frame. */
export function wheelFocusAfterDrag(startFocus: number, dragPx: number, count: number): number {
  return clampIndex(startFocus - Math.round(dragPx / WHEEL_PX_PER_SLOT), count);
}

/**
 * Angle of a frame on the wheel, degrees clockwise from the top, with the wheel turned by
 * `turn` slots (fractional while dragging); undefined for frames too far away to be drawn.
 */
export function wheelAngle(index: number, turn: number): number | undefined {
  const offset = index - turn;
  if (Math.abs(offset) > WHEEL_DRAWN_RANGE) return undefined;
  return offset * WHEEL_SLOT_DEGREES;
}
