import { useState } from 'react';
import { hexToHsv, hsvToHex, sameColor, type Hsv } from './color';

interface Shown {
  hsv: Hsv;
  /** The colour given when `hsv` was last brought in line with it. */
  source: string;
}

/**
 * The hue/saturation/brightness shown for a colour. A drag may show other values than the colour
 * until it ends; the hue the user set is kept for colours that have none of their own (greys);
 * a colour changed elsewhere (history, palette, eyedropper) is taken over.
 */
export function useHsv(color: string): [Hsv, (hsv: Hsv) => void] {
  const [shown, setShown] = useState<Shown>(() => ({ hsv: hexToHsv(color), source: color }));
  let current = shown;
  if (shown.source !== color) {
    current = { hsv: sameColor(hsvToHex(shown.hsv), color) ? shown.hsv : hexToHsv(color), source: color };
    setShown(current);
  }
  return [current.hsv, (hsv) => setShown({ hsv, source: color })];
}
