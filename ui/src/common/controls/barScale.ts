// The arithmetic of a bar slider: where a value sits on the bar and which value a position or a
// typed number stands for. Kept apart from the component so the mapping is tested on its own.

export interface BarScale {
  min: number;
  max: number;
  step: number;
  /** "quadratic" gives fine control near the minimum (sizes); anything else is linear. */
  curve?: 'linear' | 'quadratic';
}

const clamp = (value: number, min: number, max: number): number => Math.min(max, Math.max(min, value));

/** Decimals kept after snapping: one more than the step's first significant digit needs. */
export function stepDecimals(step: number): number {
  return Math.max(0, 1 - Math.floor(Math.log10(step)));
}

/** The value rounded to the step, with float noise removed, inside the range. */
export function snapToStep(scale: BarScale, value: number): number {
  if (!Number.isFinite(value)) return scale.min;
  const snapped = scale.step > 0 ? Math.round(value / scale.step) * scale.step : value;
  const decimals = scale.step > 0 ? stepDecimals(scale.step) : 6;
  return clamp(Number(snapped.toFixed(decimals)), scale.min, scale.max);
}

/** The value at a position on the bar (0 = left end, 1 = right end). */
export function valueAtFraction(scale: BarScale, fraction: number): number {
  const f = clamp(fraction, 0, 1);
  const shaped = scale.curve === 'quadratic' ? f * f : f;
  return snapToStep(scale, scale.min + shaped * (scale.max - scale.min));
}

/** How much of the bar is filled for a value. */
export function fillFraction(scale: BarScale, value: number): number {
  const span = scale.max - scale.min;
  if (!(span > 0)) return 0;
  const fraction = clamp((value - scale.min) / span, 0, 1);
  return scale.curve === 'quadratic' ? Math.sqrt(fraction) : fraction;
}

/** One arrow-key step up (+1) or down (-1). */
export function stepValue(scale: BarScale, value: number, direction: 1 | -1): number {
  return snapToStep(scale, value + direction * scale.step);
}

/**
 * The value a typed number stands for: a comma is taken as the decimal point and the number is
 * read in display units (`displayFactor` display units per value unit). Text that is no number
 * gives undefined, so the caller keeps the old value.
 */
export function parseTypedValue(scale: BarScale, text: string, displayFactor = 1): number | undefined {
  const normalised = text.trim().replace(',', '.');
  if (normalised === '' || !/^[-+]?(\d+\.?\d*|\.\d+)$/.test(normalised)) return undefined;
  return snapToStep(scale, Number(normalised) / displayFactor);
}

/** The value as shown at the bar's right: display units, at most one decimal. */
export function formatBarValue(value: number, displayFactor = 1): string {
  const rounded = Math.round(value * displayFactor * 10) / 10;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}
