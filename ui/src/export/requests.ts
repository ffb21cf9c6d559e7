// The engine requests of the export screen that answer with a picture: the still image and the
// preview frames. Each kind has one pending slot and a time-out, so a lost answer ends in an
// error instead of a screen that waits for ever.
import type { EngineEvent } from '../engine/engineClient';
import type { ImageExportedEvent } from '../engine/stillExport';

export const IMAGE_EXPORT_TIMEOUT_MS = 20_000;
export const PREVIEW_TIMEOUT_MS = 5_000;

export type EngineRequest = { type: string; [field: string]: unknown };

export interface StillImageRequest {
  format: 'png' | 'jpeg';
  transparentBackground: boolean;
  watermark: boolean;
}

export interface PreviewRequest {
  maxSize: number;
  transparentBackground: boolean;
  /** 0..1 reveal of a progressive drawing; absent for a finished drawing. */
  progress?: number;
  time: number;
  loopSecs: number;
  speedMultiplier: number;
  wiggleMultiplier: number;
}

export interface RequestTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const REAL_TIMERS: RequestTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

interface Slot<T> {
  resolve(value: T): void;
  reject(error: Error): void;
  timer: unknown;
}

const PREVIEW_UNAVAILABLE = /^RenderSharePreview is not available/;

export class ExportRequests {
  private image: Slot<ImageExportedEvent> | null = null;
  private preview: Slot<string> | null = null;

  constructor(
    private readonly send: (command: EngineRequest) => void,
    private readonly timers: RequestTimers = REAL_TIMERS,
  ) {}

  exportImage(request: StillImageRequest): Promise<ImageExportedEvent> {
    if (this.image) return Promise.reject(new Error('export already in progress'));
    const answer = new Promise<ImageExportedEvent>((resolve, reject) => {
      this.image = this.open(resolve, reject, IMAGE_EXPORT_TIMEOUT_MS, 'export timed out', () => this.takeImage());
    });
    this.send({
      type: 'ExportImage',
      format: request.format,
      transparent_background: request.transparentBackground,
      watermark: request.watermark,
    });
    return answer;
  }

  renderPreview(request: PreviewRequest): Promise<string> {
    if (this.preview) return Promise.reject(new Error('preview already in progress'));
    const answer = new Promise<string>((resolve, reject) => {
      this.preview = this.open(resolve, reject, PREVIEW_TIMEOUT_MS, 'preview timed out', () => this.takePreview());
    });
    this.send({
      type: 'RenderSharePreview',
      max_size: request.maxSize,
      transparent_background: request.transparentBackground,
      ...(request.progress !== undefined ? { progress: request.progress } : {}),
      time: request.time,
      loop_secs: request.loopSecs,
      speed_multiplier: request.speedMultiplier,
      wiggle_multiplier: request.wiggleMultiplier,
    });
    return answer;
  }

  handleEvents(events: readonly EngineEvent[]): void {
    for (const event of events) {
      switch (event.type) {
        case 'ImageExported': {
          const slot = this.takeImage();
          if (!slot) break;
          if (typeof event.base64 !== 'string' || typeof event.format !== 'string') {
            slot.reject(new Error('export failed'));
          } else {
            slot.resolve({ base64: event.base64, format: event.format });
          }
          break;
        }
        case 'SharePreviewFrame': {
          const slot = this.takePreview();
          if (!slot) break;
          if (typeof event.base64 === 'string' && event.base64.length > 0) slot.resolve(event.base64);
          else slot.reject(new Error('empty preview'));
          break;
        }
        case 'Error': {
          const message = String(event.message);
          if (message.startsWith('export')) this.takeImage()?.reject(new Error(message));
          else if (PREVIEW_UNAVAILABLE.test(message)) this.takePreview()?.reject(new Error(message));
          break;
        }
        default:
          break;
      }
    }
  }

  /** Fails whatever is pending: the screen that asked is going away. */
  dispose(): void {
    this.takeImage()?.reject(new Error('export cancelled'));
    this.takePreview()?.reject(new Error('preview cancelled'));
  }

  private open<T>(
    resolve: (value: T) => void,
    reject: (error: Error) => void,
    timeoutMs: number,
    timeoutText: string,
    take: () => Slot<T> | null,
  ): Slot<T> {
    const timer = this.timers.setTimeout(() => take()?.reject(new Error(timeoutText)), timeoutMs);
    return { resolve, reject, timer };
  }

  private takeImage(): Slot<ImageExportedEvent> | null {
    const slot = this.image;
    this.image = null;
    if (slot) this.timers.clearTimeout(slot.timer);
    return slot;
  }

  private takePreview(): Slot<string> | null {
    const slot = this.preview;
    this.preview = null;
    if (slot) this.timers.clearTimeout(slot.timer);
    return slot;
  }
}
