// The brush picker's animated previews, rendered by the engine: one request per brush at a time,
// held back until the first renderer exists, and given up after a while.
import { getCanvasBrushRender } from './brushes';
import type { EngineEvent } from '../engine/engineClient';
import type { BrushPreviewRequest } from '../panels/contract';
import { brushAnimationOf } from './screenState';
import type { Command, SessionContext } from './sessionTypes';

export const BRUSH_PREVIEW_TIMEOUT_MS = 10_000;
export const PREVIEWS_UNAVAILABLE = 'brush previews unavailable';

interface PendingPreview {
  resolve(frames: string[]): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

export class BrushPreviewRequests {
  private readonly pending = new Map<string, PendingPreview>();
  // Asked for before the first renderer exists: the engine could only answer them with no
  // frames, so they are sent once it is ready.
  private awaitingRenderer: Command[] = [];
  private rendererReady = false;

  constructor(private readonly context: SessionContext) {}

  request(request: BrushPreviewRequest): Promise<string[]> {
    if (this.context.unavailable.has('RenderBrushPreview')) return Promise.reject(new Error(PREVIEWS_UNAVAILABLE));
    const id = request.brushId;
    const previous = this.pending.get(id);
    if (previous) {
      clearTimeout(previous.timer);
      previous.reject(new Error('superseded'));
    }
    const saved = this.context.store.getState().savedBrushSettings[id];
    return new Promise<string[]>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.pending.get(id)?.timer !== timer) return;
        this.pending.delete(id);
        reject(new Error('brush preview timed out'));
      }, BRUSH_PREVIEW_TIMEOUT_MS);
      this.pending.set(id, { resolve, reject, timer });
      const command: Command = {
        type: 'RenderBrushPreview',
        id,
        width: request.width,
        height: request.height,
        stroke_width: request.strokeWidth,
        color: request.color,
        config: getCanvasBrushRender(id, saved?.render),
        animation: { ...brushAnimationOf(id), ...saved?.animation },
        frames: request.frames,
        fps: request.fps,
      };
      if (this.rendererReady) this.context.send(command);
      else this.awaitingRenderer = [...this.awaitingRenderer.filter((waiting) => waiting.id !== id), command];
    });
  }

  /** The first renderer exists: the requests held back go out. */
  firstRendererReady(): void {
    this.rendererReady = true;
    for (const command of this.awaitingRenderer) this.context.send(command);
    this.awaitingRenderer = [];
  }

  rendered(event: EngineEvent): void {
    if (typeof event.id !== 'string') return;
    const pending = this.pending.get(event.id);
    if (!pending) return;
    this.pending.delete(event.id);
    clearTimeout(pending.timer);
    pending.resolve(Array.isArray(event.frames) ? event.frames.filter((frame): frame is string => typeof frame === 'string') : []);
  }

  rejectAll(reason: string): void {
    for (const preview of this.pending.values()) {
      clearTimeout(preview.timer);
      preview.reject(new Error(reason));
    }
    this.pending.clear();
  }
}
