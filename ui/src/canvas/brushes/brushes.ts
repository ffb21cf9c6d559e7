// Lookups and the small rules around brush settings: merging the user's adjustments into a
// brush's settings, pressure support, and whether a stroke can be drawn once and kept still.
import { ALL_BRUSHES } from './catalogue';
import type {
  BrushAnimation,
  BrushDefinition,
  BrushRender,
  BrushRenderOverrides,
} from './types';

/** Settings of a brush id the catalogue does not know: a plain round envelope. */
export const FALLBACK_BRUSH_RENDER: BrushRender = Object.freeze({
  strokeCap: 'round',
  widthMultiplier: 1,
  opacityMultiplier: 1,
});

/** The brush a stroke without a brush id was drawn with. */
export const DEFAULT_STROKE_BRUSH_ID = 'monoline';

const brushesById: ReadonlyMap<string, BrushDefinition> = new Map(
  ALL_BRUSHES.map((brush) => [brush.id, brush]),
);

export function findBrush(id: string): BrushDefinition | undefined {
  return brushesById.get(id);
}

export function getBrushRender(id: string): BrushRender {
  return findBrush(id)?.render ?? FALLBACK_BRUSH_RENDER;
}

type GroupKey = 'shapeMorph' | 'shaggyLines' | 'parallel' | 'echo' | 'opacityBreathing' | 'particles';

const EFFECTIVE_FIELDWISE_GROUPS: readonly GroupKey[] = [
  'shapeMorph',
  'shaggyLines',
  'parallel',
  'echo',
  'opacityBreathing',
  'particles',
];

// The canvas replaces `echo` whole: an echo-offset adjustment alone then draws the default three
// echoes instead of keeping the brush's count.
const CANVAS_FIELDWISE_GROUPS: readonly GroupKey[] = [
  'shapeMorph',
  'shaggyLines',
  'opacityBreathing',
  'parallel',
  'particles',
];

function mergeOverrides(
  render: BrushRender,
  overrides: BrushRenderOverrides | undefined,
  fieldwiseGroups: readonly GroupKey[],
): BrushRender {
  if (overrides === undefined || Object.keys(overrides).length === 0) return render;
  const merged: Record<string, unknown> = { ...render, ...overrides };
  for (const group of fieldwiseGroups) {
    const patch: object | undefined = overrides[group];
    const base: object | undefined = render[group];
    if (patch !== undefined) merged[group] = { ...base, ...patch };
  }
  // Overrides come from the sliders, which only patch groups the brush already has, so every
  // merged group is complete.
  return merged as BrushRender;
}

/** Settings with the user's adjustments; the settings object itself when there are none. */
export function applyBrushOverrides(
  render: BrushRender,
  overrides: BrushRenderOverrides | undefined,
): BrushRender {
  return mergeOverrides(render, overrides, EFFECTIVE_FIELDWISE_GROUPS);
}

export function getEffectiveBrushRender(id: string, overrides?: BrushRenderOverrides): BrushRender {
  return applyBrushOverrides(getBrushRender(id), overrides);
}

/** The settings the canvas screen sends with `SetBrushRender`. */
export function getCanvasBrushRender(id: string, overrides?: BrushRenderOverrides): BrushRender {
  return mergeOverrides(getBrushRender(id), overrides, CANVAS_FIELDWISE_GROUPS);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null) return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** Folds a slider's patch into the saved adjustments, merging groups one level deep. */
export function mergeRenderPatch(
  saved: BrushRenderOverrides | undefined,
  patch: BrushRenderOverrides,
): BrushRenderOverrides {
  const merged: Record<string, unknown> = { ...saved };
  for (const [key, value] of Object.entries(patch)) {
    const old = merged[key];
    merged[key] = isPlainObject(old) && isPlainObject(value) ? { ...old, ...value } : value;
  }
  return merged as BrushRenderOverrides;
}

/** Dashed and jittered envelopes ignore pressure; dab and bristle brushes always follow it. */
export function brushSupportsPressure(id: string): boolean {
  const render = getBrushRender(id);
  if (render.spacing !== undefined || render.bristles !== undefined) return true;
  return render.dash === undefined && render.discrete === undefined;
}

/** What `isStaticStroke` needs to know of a committed stroke. */
export interface StrokeBrushInfo {
  brushId?: string;
  animation?: BrushAnimation;
  renderOverrides?: BrushRender;
}

/** True when the stroke looks the same in every frame, so it can be drawn once and kept. */
export function isStaticStroke(
  stroke: StrokeBrushInfo,
  currentAnimation: BrushAnimation | undefined,
): boolean {
  const render = stroke.renderOverrides ?? getBrushRender(stroke.brushId || DEFAULT_STROKE_BRUSH_ID);
  if (render.stampImage !== undefined) return render.stampImage.animated === undefined;
  if (render.shapeMorph || render.opacityBreathing || render.shaggyLines) return false;
  const animation = stroke.animation ?? currentAnimation;
  return !(animation !== undefined && animation.amplitude > 0 && animation.speed > 0);
}
