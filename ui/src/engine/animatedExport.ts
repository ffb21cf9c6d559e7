import type { EngineEvent } from './engineClient';
import { joinPath } from '../host/paths';

/**
 * Animated exports (GIF, animated PNG, sticker, MP4 video) as one request each: `begin` sends the
 * engine's command, the owner of the engine's event stream hands every batch to `handleEvents`,
 * and the job reports progress per written frame and ends in the written file's path or a
 * failure text.
 *
 * The engine runs one export session at a time and silently drops a running one when another
 * begins, so one export runs at a time here: a second `begin` fails at once ("gif export already
 * in progress" for GIF, "export already in progress" otherwise) and leaves the first alone.
 *
 * Files: the engine writes GIF, animated PNG and sticker into its file table and the engine client
 * writes them to the same path on disk before the announcing event is delivered; a video's JPEG
 * frames stay in the worker, which encodes them and hands back the MP4 (`encodeMp4`). Every file
 * goes into the host's cache folder, from where the save dialog copies it.
 *
 * Usage (the canvas screen):
 *   const exports = new AnimatedExports(engineClient);   // and route each event batch:
 *   onEngineEvent = (events) => exports.handleEvents(events);
 *   const job = exports.begin({ format: 'gif', cacheDir: host.paths.cache, ... }, { onProgress });
 *   job.cancel();            // while `job.cancellable`; the result then rejects with ExportCancelled
 *   const { path } = await job.result;
 */

export type AnimatedFormat = 'gif' | 'apng' | 'sticker' | 'mp4';

export interface AnimatedExportOptions {
  format: AnimatedFormat;
  /** The host's cache folder; a "file://" prefix and a trailing slash are accepted. */
  cacheDir: string;
  durationSecs: number;
  /** GIF and animated PNG only: video always runs at 30 and a sticker at 12 frames per second. */
  fps: number;
  /** Output size as a fraction of the canvas (not used by stickers, which fit their own square). */
  scale: number;
  /** GIF and animated PNG only. */
  transparentBackground: boolean;
  progressive: boolean;
  speedMultiplier: number;
  wiggleMultiplier: number;
  /** Whether the "made with" mark is drawn into the file (not on stickers). */
  watermark: boolean;
}

export interface AnimatedExportProgress {
  /** Frames written so far, counting from 1, and the export's frame count. */
  frame: number;
  total: number;
  /** 0..1 for a progress bar; for video the frames are 0.9 of the work and the encoding the rest. */
  fraction: number;
}

export interface AnimatedExportCallbacks {
  onProgress?(progress: AnimatedExportProgress): void;
  /** The engine has finished its part: from now on the export can no longer be cancelled. */
  onCancelLocked?(): void;
}

export interface StickerFit {
  sizeBytes: number;
  fps: number;
  durationSecs: number;
  fitSteps: number;
  /** Whether the file is within the sticker size limit. */
  fits: boolean;
}

export interface AnimatedExportResult {
  format: AnimatedFormat;
  /** The written file in the host's file system. */
  path: string;
  mimeType: string;
  /** Stickers only: how the size limit was met. */
  sticker?: StickerFit;
}

export interface AnimatedExportJob {
  readonly result: Promise<AnimatedExportResult>;
  /** True until the engine has finished its part, or the export has ended. */
  readonly cancellable: boolean;
  /** Cancels while `cancellable`: the result rejects with `ExportCancelled`; false otherwise. */
  cancel(): boolean;
}

/** What the exports need of the engine; the engine client has exactly these. */
export interface AnimatedExportEngine {
  sendCommand(json: string): void;
  encodeMp4(dir: string, fps: number): Promise<string>;
}

export class ExportCancelled extends Error {
  constructor() {
    super('export cancelled');
    this.name = 'ExportCancelled';
  }
}

export const VIDEO_FPS = 30;
export const VIDEO_FRAMES_SHARE = 0.9;
export const ANIMATED_EXPORT_NAMES: Record<AnimatedFormat, string> = {
  gif: 'canvas_export.gif',
  apng: 'canvas_export.png',
  sticker: 'canvas_sticker.png',
  mp4: 'canvas_export.mp4',
};
export const VIDEO_FRAMES_FOLDER = 'canvas_frames';
export const ANIMATED_MIME_TYPES: Record<AnimatedFormat, string> = {
  gif: 'image/gif',
  apng: 'image/png',
  sticker: 'image/png',
  mp4: 'video/mp4',
};
const TIME_LIMITS: Record<AnimatedFormat, { ms: number; message: string }> = {
  gif: { ms: 180_000, message: 'gif export timed out' },
  apng: { ms: 180_000, message: 'apng export timed out' },
  sticker: { ms: 180_000, message: 'sticker export timed out' },
  mp4: { ms: 300_000, message: 'mp4 export timed out' },
};

/** The engine command that starts the export, and where its file will be. */
export function animatedExportCommand(options: AnimatedExportOptions): {
  command: { type: string; [field: string]: unknown };
  path: string;
} {
  const path = joinPath(options.cacheDir, ANIMATED_EXPORT_NAMES[options.format]);
  const motion = { speed_multiplier: options.speedMultiplier, wiggle_multiplier: options.wiggleMultiplier };
  const common = {
    watermark: options.watermark,
    duration_secs: options.durationSecs,
    scale: options.scale,
    progressive: options.progressive,
    ...motion,
  };
  switch (options.format) {
    case 'gif':
      return {
        path,
        command: {
          type: 'BeginGifExport',
          path,
          fps: options.fps,
          transparent_background: options.transparentBackground,
          soften: false,
          ...common,
        },
      };
    case 'apng':
      return {
        path,
        command: { type: 'BeginApngExport', path, fps: options.fps, transparent_background: options.transparentBackground, ...common },
      };
    case 'sticker':
      return { path, command: { type: 'BeginStickerExport', path, duration_secs: options.durationSecs, ...motion } };
    case 'mp4':
      return {
        path,
        command: { type: 'BeginFrameSequenceExport', dir: joinPath(options.cacheDir, VIDEO_FRAMES_FOLDER), fps: VIDEO_FPS, ...common },
      };
  }
}

interface ActiveExport {
  format: AnimatedFormat;
  path: string;
  callbacks: AnimatedExportCallbacks;
  /** The engine has finished its part (file written or frames ready). */
  locked: boolean;
  /** This export's first frame was reported: from here on the events are its own. */
  started: boolean;
  timer: ReturnType<typeof setTimeout>;
  resolve(result: AnimatedExportResult): void;
  reject(error: Error): void;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class AnimatedExports {
  private active: ActiveExport | null = null;

  constructor(private readonly engine: AnimatedExportEngine) {}

  /** Whether an export is running (a `begin` would be refused). */
  get busy(): boolean {
    return this.active !== null;
  }

  begin(options: AnimatedExportOptions, callbacks: AnimatedExportCallbacks = {}): AnimatedExportJob {
    if (this.active) {
      const refusal = options.format === 'gif' ? 'gif export already in progress' : 'export already in progress';
      return { result: Promise.reject(new Error(refusal)), cancellable: false, cancel: () => false };
    }
    const { command, path } = animatedExportCommand(options);
    const limit = TIME_LIMITS[options.format];
    let active!: ActiveExport;
    const result = new Promise<AnimatedExportResult>((resolve, reject) => {
      active = {
        format: options.format,
        path,
        callbacks,
        locked: false,
        started: false,
        timer: setTimeout(() => this.fail(active, new Error(limit.message)), limit.ms),
        resolve,
        reject,
      };
    });
    this.active = active;
    this.engine.sendCommand(JSON.stringify(command));
    return {
      result,
      get cancellable() {
        return !active.locked;
      },
      cancel: () => {
        if (active.locked) return false;
        this.fail(active, new ExportCancelled());
        return true;
      },
    };
  }

  /** Every engine event batch, in delivery order; events of no running export are ignored. */
  handleEvents(events: readonly EngineEvent[]): void {
    for (const event of events) {
      const active = this.active;
      if (!active || active.locked) return;
      this.handleEvent(active, event);
    }
  }

  /**
   * Engine events carry no export id, and a cancelled export's last events may still be on their
   * way when the next one begins. Every export reports its frame 1 before anything else it sends
   * (except a failure to start), so until then progress and finished files are the old export's:
   * taking its finished file would hand the user the wrong file while the engine rewrites it.
   */
  private handleEvent(active: ActiveExport, event: EngineEvent): void {
    if (event.type === 'GifExportProgress' && !active.started) {
      if (count(event.frame) !== 1) return;
      active.started = true;
    }
    if (!active.started && event.type !== 'GifExportFailed') return;
    switch (event.type) {
      case 'GifExportProgress': {
        const frame = count(event.frame);
        const total = count(event.total);
        const share = active.format === 'mp4' ? VIDEO_FRAMES_SHARE : 1;
        const fraction = total > 0 ? Math.min(1, Math.max(0, frame / total)) * share : 0;
        active.callbacks.onProgress?.({ frame, total, fraction });
        return;
      }
      case 'GifExportFailed':
        // The engine has already dropped its session.
        active.locked = true;
        this.fail(active, new Error(text(event.message) || 'export failed'));
        return;
      case 'GifExported':
        if (active.format !== 'gif' && active.format !== 'apng') return;
        if (event.path !== active.path) return;
        this.lock(active);
        this.succeed(active, {});
        return;
      case 'StickerExported':
        if (active.format !== 'sticker' || event.path !== active.path) return;
        this.lock(active);
        this.succeed(active, {
          sticker: {
            sizeBytes: count(event.size_bytes),
            fps: count(event.fps),
            durationSecs: count(event.duration_secs),
            fitSteps: count(event.fit_steps),
            fits: event.fits === true,
          },
        });
        return;
      case 'FrameSequenceExported':
        if (active.format !== 'mp4') return;
        this.lock(active);
        void this.encodeVideo(active, text(event.dir), count(event.fps) || VIDEO_FPS, count(event.frames));
        return;
    }
  }

  private async encodeVideo(active: ActiveExport, dir: string, fps: number, frames: number): Promise<void> {
    try {
      const path = await this.engine.encodeMp4(dir, fps);
      if (this.active !== active) return;
      active.callbacks.onProgress?.({ frame: frames, total: frames, fraction: 1 });
      this.succeed(active, { path });
    } catch (error) {
      this.fail(active, new Error(errorText(error) || 'MP4 encoding failed'));
    }
  }

  private lock(active: ActiveExport): void {
    active.locked = true;
    active.callbacks.onCancelLocked?.();
  }

  private succeed(active: ActiveExport, extra: Partial<AnimatedExportResult>): void {
    if (this.active !== active) return;
    this.end(active);
    active.resolve({ format: active.format, path: active.path, mimeType: ANIMATED_MIME_TYPES[active.format], ...extra });
  }

  /** Ends the export with `error`; the engine is told to stop when its part was still running. */
  private fail(active: ActiveExport, error: Error): void {
    if (this.active !== active) return;
    this.end(active);
    if (!active.locked) {
      active.locked = true;
      this.engine.sendCommand(JSON.stringify({ type: 'CancelGifExport' }));
    }
    active.reject(error);
  }

  private end(active: ActiveExport): void {
    clearTimeout(active.timer);
    this.active = null;
  }
}
