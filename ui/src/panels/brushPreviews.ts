// Animated brush previews for the picker's tiles. Rendering one costs the engine real work, so
// results are cached, identical requests in flight share one answer, and requests go to the
// engine one at a time (each answered request frees the next).
import { applyBrushOverrides, findBrush, getBrushRender, type BrushAnimation, type BrushRender } from '../canvas/brushes';
import type { BrushOverrides, BrushPreviewRequest } from './contract';

export const PREVIEW_HEIGHT = 56;
/** The engine clamps previews to this size, so the tile asks no larger. */
export const PREVIEW_MAX_SIZE = 512;
export const PREVIEW_MAX_SCALE = 3;
export const PREVIEW_MAX_STROKE = 8;
export const ANIMATED_PREVIEW_FRAMES = 12;
export const ANIMATED_PREVIEW_FPS = 5;
export const PREVIEW_FRAME_MS = 200;

/** True when the brush moves: a wave, or a morph, shaggy lines, breathing or particles. */
export function isAnimatedBrush(render: BrushRender, animation: BrushAnimation): boolean {
  if (animation.amplitude > 0 && animation.speed > 0) return true;
  return Boolean(render.shapeMorph || render.shaggyLines || render.opacityBreathing || render.particles);
}

export interface PreviewInputs {
  brushId: string;
  /** Tile width in CSS pixels. */
  tileWidth: number;
  color: string;
  strokeWidth: number;
  overrides: BrushOverrides | undefined;
  lowMemory: boolean;
}

export interface PlannedPreview {
  request: BrushPreviewRequest;
  key: string;
}

/** The request a tile sends, rendered sharper than the tile (up to 3×) but never over 512 px. */
export function planPreview({ brushId, tileWidth, color, strokeWidth, overrides, lowMemory }: PreviewInputs): PlannedPreview | undefined {
  if (!(tileWidth > 0)) return undefined;
  const brush = findBrush(brushId);
  const scale = Math.min(PREVIEW_MAX_SCALE, PREVIEW_MAX_SIZE / tileWidth);
  const animation: BrushAnimation = { ...(brush?.animation ?? { amplitude: 0, speed: 0, frequency: 0, wavelength: 0 }), ...overrides?.animation };
  const render = applyBrushOverrides(getBrushRender(brushId), overrides?.render);
  const frames = !lowMemory && isAnimatedBrush(render, animation) ? ANIMATED_PREVIEW_FRAMES : 1;
  const request: BrushPreviewRequest = {
    brushId,
    width: Math.round(tileWidth * scale),
    height: Math.round(PREVIEW_HEIGHT * scale),
    strokeWidth: Math.min(strokeWidth, PREVIEW_MAX_STROKE) * scale,
    color,
    frames,
    fps: frames > 1 ? ANIMATED_PREVIEW_FPS : 1,
  };
  const key = [
    brushId,
    color,
    `${request.width}x${request.height}`,
    request.strokeWidth,
    frames,
    JSON.stringify(animation),
    JSON.stringify(overrides?.render ?? {}),
  ].join('|');
  return { request, key };
}

export type PreviewRenderer = (request: BrushPreviewRequest) => Promise<string[]>;

/**
 * Cache and queue in front of the screen's preview request. Failed renders are not cached, so a
 * tile asks again the next time it is shown.
 */
export class BrushPreviewCache {
  private readonly done = new Map<string, string[]>();
  private readonly pending = new Map<string, Promise<string[]>>();
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly render: PreviewRenderer) {}

  cached(key: string): string[] | undefined {
    return this.done.get(key);
  }

  request({ request, key }: PlannedPreview): Promise<string[]> {
    const cached = this.done.get(key);
    if (cached) return Promise.resolve(cached);
    const inFlight = this.pending.get(key);
    if (inFlight) return inFlight;
    const run = this.queue.then(() => this.render(request));
    this.queue = run.catch(() => undefined);
    const shared = run.then(
      (frames) => {
        this.pending.delete(key);
        this.done.set(key, frames);
        return frames;
      },
      (error: unknown) => {
        this.pending.delete(key);
        throw error;
      },
    );
    this.pending.set(key, shared);
    return shared;
  }
}
