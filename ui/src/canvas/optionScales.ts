// How the options bar's sliders and the status bar show their numbers.
import { STROKE_SIZE_MAX, STROKE_SIZE_MIN } from '../engine/strokeSize';

export const SIZE_STEP = 0.5;
export const OPACITY_STEP = 0.01;
export const OPACITY_SLIDER_MIN = 0.05;

/** The size slider answers quadratically: fine control over the small sizes people use most. */
export function sizeToPosition(size: number): number {
  const clamped = Math.min(STROKE_SIZE_MAX, Math.max(STROKE_SIZE_MIN, size));
  return Math.sqrt((clamped - STROKE_SIZE_MIN) / (STROKE_SIZE_MAX - STROKE_SIZE_MIN));
}

export function positionToSize(position: number): number {
  const clamped = Math.min(1, Math.max(0, position));
  const size = STROKE_SIZE_MIN + (STROKE_SIZE_MAX - STROKE_SIZE_MIN) * clamped * clamped;
  return Math.min(STROKE_SIZE_MAX, Math.max(STROKE_SIZE_MIN, Math.round(size / SIZE_STEP) * SIZE_STEP));
}

/** Degrees in (-180, 180]. */
export function rotationDegrees(radians: number): number {
  const degrees = (((radians * 180) / Math.PI) % 360 + 360) % 360;
  const wrapped = degrees > 180 ? degrees - 360 : degrees;
  // Rounding to one decimal must not show "-0.0" or "-180.0".
  const rounded = Math.round(wrapped * 10) / 10;
  if (rounded === -180) return 180;
  return rounded === 0 ? 0 : rounded;
}

export function oneDecimal(value: number, language: string): string {
  return new Intl.NumberFormat(language, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(value);
}
