// The pictures the library shows of a drawing: its thumbnail 1.5 s after the last change, the last
// frames of its animation, and the layers' thumbnails the layer rows and the frame timeline show.
import { deviceMemoryBelow } from '../engine/deviceMemory';
import type { EngineEvent } from '../engine/engineClient';
import type { LayerEntry } from '../panels/contract';
import type { SessionContext } from './sessionTypes';

export const THUMBNAIL_DELAY_MS = 1500;
export const LAST_FRAMES_COUNT = 6;
export const LAST_FRAMES_INTERVAL_MS = 200;
export const PREVIEW_SIZE = 256;
export const LAYER_THUMBNAIL_SIZE = 128;
/** How long a screen that is gone still waits for the thumbnail it asked for. */
export const LEFT_THUMBNAIL_WAIT_MS = 10_000;

interface LastFramesCapture {
  frames: string[];
  requested: number;
  timers: ReturnType<typeof setTimeout>[];
}

export class PreviewCaptures {
  private thumbnailTimer: ReturnType<typeof setTimeout> | null = null;
  private capture: LastFramesCapture | null = null;
  // While the export screen plays its preview it owns the share-preview answers, which carry no
  // request id: a capture then would store the preview's frames as the drawing's last frames.
  private sharePreviewsBusy = false;
  private captureSkipped = false;
  // Thumbnails asked for and not answered yet. The engine answers in order and names no project,
  // so an answer nobody here asked for belongs to another screen's drawing.
  private thumbnailsAwaited = 0;

  constructor(private readonly context: SessionContext) {}

  /** A change: the thumbnail waits until the drawing has been still for a while. */
  restartThumbnailTimer(): void {
    if (this.thumbnailTimer !== null) clearTimeout(this.thumbnailTimer);
    this.thumbnailTimer = setTimeout(() => {
      this.thumbnailTimer = null;
      this.renderThumbnails();
    }, THUMBNAIL_DELAY_MS);
  }

  /** The screen is left: a thumbnail still waiting is rendered now. */
  flushThumbnails(): void {
    if (this.thumbnailTimer === null) return;
    clearTimeout(this.thumbnailTimer);
    this.thumbnailTimer = null;
    this.renderThumbnails();
  }

  /** The screen is gone: nothing more is asked for. */
  stop(): void {
    if (this.thumbnailTimer !== null) clearTimeout(this.thumbnailTimer);
    this.thumbnailTimer = null;
    this.abandonCapture();
  }

  private renderThumbnails(): void {
    if (!this.context.unavailable.has('RenderProjectThumbnail')) {
      this.thumbnailsAwaited += 1;
      this.context.send({ type: 'RenderProjectThumbnail', max_size: PREVIEW_SIZE });
    }
    this.captureLastFrames();
  }

  get awaitingThumbnail(): boolean {
    return this.thumbnailsAwaited > 0;
  }

  thumbnailRendered(event: EngineEvent): void {
    if (this.thumbnailsAwaited === 0) return;
    this.thumbnailsAwaited -= 1;
    if (typeof event.base64 === 'string' && event.base64.length > 0) {
      const { library } = this.context.environment;
      library.saveProjectThumbnail(this.context.store.getState().projectId, event.base64);
    }
  }

  /** The export preview starts or stops asking for share previews; a capture held back runs after. */
  setSharePreviewsBusy(busy: boolean): void {
    if (busy === this.sharePreviewsBusy) return;
    this.sharePreviewsBusy = busy;
    if (busy) {
      if (this.capture) this.captureSkipped = true;
      this.abandonCapture();
    } else if (this.captureSkipped) {
      this.captureSkipped = false;
      this.captureLastFrames();
    }
  }

  private captureLastFrames(): void {
    const { memoryBytes } = this.context.environment;
    if (deviceMemoryBelow(4, memoryBytes) || this.context.unavailable.has('RenderSharePreview')) return;
    if (this.sharePreviewsBusy) {
      this.captureSkipped = true;
      return;
    }
    this.abandonCapture();
    const capture: LastFramesCapture = { frames: [], requested: 0, timers: [] };
    this.capture = capture;
    for (let frame = 0; frame < LAST_FRAMES_COUNT; frame += 1) {
      capture.timers.push(
        setTimeout(() => {
          if (this.capture !== capture) return;
          capture.requested += 1;
          this.context.send({ type: 'RenderSharePreview', max_size: PREVIEW_SIZE, transparent_background: false });
        }, frame * LAST_FRAMES_INTERVAL_MS),
      );
    }
  }

  abandonCapture(): void {
    if (!this.capture) return;
    for (const timer of this.capture.timers) clearTimeout(timer);
    this.capture = null;
  }

  captureFrame(base64: unknown): void {
    const capture = this.capture;
    if (!capture || capture.frames.length >= capture.requested) return;
    if (typeof base64 !== 'string' || base64.length === 0) {
      this.abandonCapture();
      return;
    }
    capture.frames.push(base64);
    if (capture.frames.length === LAST_FRAMES_COUNT) {
      this.capture = null;
      this.context.environment.library.saveLastDrawingFrames(this.context.store.getState().projectId, capture.frames);
    }
  }

  /** In frame-by-frame mode, every layer's thumbnail is drawn again. */
  refreshFrameThumbnails(): void {
    const state = this.context.store.getState();
    if (!state.animation.enabled) return;
    for (const layer of state.layers) this.requestLayerThumbnail(layer.id);
  }

  /** In frame-by-frame mode, the layer a stroke changed gets a new thumbnail. */
  refreshActiveLayerThumbnail(): void {
    const state = this.context.store.getState();
    if (state.animation.enabled) this.requestLayerThumbnail(state.activeLayerId);
  }

  /** A layer whose stroke, image or point count changed gets a new thumbnail for its row. */
  layerContentsChanged(previous: readonly LayerEntry[], next: readonly LayerEntry[]): void {
    const before = new Map(previous.map((layer) => [layer.id, layer]));
    for (const layer of next) {
      const old = before.get(layer.id) ?? { strokeCount: 0, imageCount: 0, pointCount: 0 };
      if (layer.strokeCount !== old.strokeCount || layer.imageCount !== old.imageCount || layer.pointCount !== old.pointCount) {
        this.requestLayerThumbnail(layer.id);
      }
    }
  }

  private requestLayerThumbnail(layerId: string): void {
    this.context.send({ type: 'RenderLayerThumbnail', layer_id: layerId, max_size: LAYER_THUMBNAIL_SIZE });
  }

  layerThumbnailRendered(event: EngineEvent): void {
    if (typeof event.layer_id !== 'string' || typeof event.base64 !== 'string') return;
    const state = this.context.store.getState();
    this.context.store.setState({
      layerThumbnails: { ...state.layerThumbnails, [event.layer_id]: `data:image/png;base64,${event.base64}` },
    });
  }
}
