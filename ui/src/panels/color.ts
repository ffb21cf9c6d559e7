// Colour arithmetic of the colour card: hex text and the hue / saturation / brightness the
// square and the hue slider show.

export interface Hsv {
  /** 0–360 */
  h: number;
  /** 0–1 */
  s: number;
  /** 0–1 */
  v: number;
}

/** What the hex field keeps of typed text: hexadecimal digits only, in capitals, at most 6. */
export function sanitizeHexInput(text: string): string {
  return text.replace(/[^0-9a-fA-F]/g, '').toUpperCase().slice(0, 6);
}

/**
 * The colour a finished hex entry stands for: three digits are doubled ("F0A" → "#FF00AA"), six
 * are taken as they are; anything else gives undefined, and the field shows the current colour.
 */
export function commitHexInput(text: string): string | undefined {
  const digits = sanitizeHexInput(text);
  if (digits.length === 3) return `#${[...digits].map((digit) => digit + digit).join('')}`;
  if (digits.length === 6) return `#${digits}`;
  return undefined;
}

/** "#RRGGBB" in capitals for any colour text the engine or the store gave, else undefined. */
export function normalizeHex(color: string): string | undefined {
  const match = /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(color.trim());
  return match?.[1] ? commitHexInput(match[1]) : undefined;
}

export function hexToHsv(color: string): Hsv {
  const hex = normalizeHex(color) ?? '#000000';
  const r = parseInt(hex.slice(1, 3), 16) / 255;
  const g = parseInt(hex.slice(3, 5), 16) / 255;
  const b = parseInt(hex.slice(5, 7), 16) / 255;
  const max = Math.max(r, g, b);
  const delta = max - Math.min(r, g, b);
  let h = 0;
  if (delta > 0) {
    if (max === r) h = ((g - b) / delta) % 6;
    else if (max === g) h = (b - r) / delta + 2;
    else h = (r - g) / delta + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : delta / max, v: max };
}

export function hsvToHex({ h, s, v }: Hsv): string {
  const channel = (n: number): string => {
    const k = (n + h / 60) % 6;
    const value = v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
    return Math.round(value * 255)
      .toString(16)
      .padStart(2, '0');
  };
  return `#${channel(5)}${channel(3)}${channel(1)}`.toUpperCase();
}

/** Same colour, whatever the case or short form of its text. */
export function sameColor(a: string, b: string): boolean {
  const left = normalizeHex(a);
  return left !== undefined && left === normalizeHex(b);
}
