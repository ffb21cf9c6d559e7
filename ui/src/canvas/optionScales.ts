// How the status bar shows its numbers.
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
