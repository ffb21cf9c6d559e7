/** The pointer cursor over the canvas: a ring as large as the brush, or a system cursor. */

import type { GestureMode } from './canvasInput';

export const MIN_RING_DIAMETER = 6;

export interface CursorInputs {
  tool: string;
  strokeWidth: number;
  scale: number;
  spaceHeld: boolean;
  panning: boolean;
  gestureMode: GestureMode;
}

export interface BrushCursor {
  css: string;
  /** The ring's diameter in CSS pixels, or null when no ring is drawn. */
  ring: number | null;
}

export function brushCursor(inputs: CursorInputs): BrushCursor {
  if (inputs.panning) return { css: 'grabbing', ring: null };
  if (inputs.spaceHeld) return { css: 'grab', ring: null };
  if (inputs.gestureMode === 'image' || inputs.gestureMode === 'selection') return { css: 'move', ring: null };
  if (inputs.tool !== 'brush' && inputs.tool !== 'eraser') return { css: 'crosshair', ring: null };
  const diameter = inputs.strokeWidth * inputs.scale;
  if (diameter < MIN_RING_DIAMETER) return { css: 'crosshair', ring: null };
  return { css: 'none', ring: diameter };
}
