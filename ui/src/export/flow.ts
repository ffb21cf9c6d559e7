// One export from the user's choices to the save dialog: the request to the engine, the status
// the pill shows, the file in the cache folder, and its delivery.
import { writeStillExport } from '../engine/stillExport';
import { normalizePath } from '../host/paths';
import type { Host } from '../host/types';
import {
  exportFps,
  exportScale,
  exportsTransparent,
  isAnimated,
  MIME_TYPES,
  resolveExportSettings,
  suggestedFileName,
  VIDEO_FPS,
  type ExportChoices,
  type ExportFormat,
} from './options';
import type { ExportRequests } from './requests';
import type { ExportStatus } from './status';

/** The error an export is rejected with when the user cancels it. */
export class ExportCancelled extends Error {
  constructor() {
    super('export cancelled');
    this.name = 'ExportCancelled';
  }
}

export type AnimatedFormat = 'gif' | 'apng' | 'mp4';

export interface AnimatedExportOptions {
  format: AnimatedFormat;
  /** Cache folder, without a scheme or trailing slash. */
  cacheDir: string;
  watermark: boolean;
  fps: number;
  durationSecs: number;
  scale: number;
  transparentBackground: boolean;
  progressive: boolean;
  speedMultiplier: number;
  wiggleMultiplier: number;
}

export interface AnimatedExportCallbacks {
  /** 0..1 of the whole export. */
  progress(fraction: number): void;
  /** The engine has finished the file: cancelling is no longer possible. */
  fileWritten(): void;
}

export interface AnimatedExportJob {
  /** The finished file's path; rejects with `ExportCancelled` after `cancel`. */
  done: Promise<string>;
  cancel(): void;
}

/** Where animated exports are made (the engine, and the worker's video encoder for MP4). */
export type StartAnimatedExport = (options: AnimatedExportOptions, callbacks: AnimatedExportCallbacks) => AnimatedExportJob;

export interface ExportEnvironment {
  requests: Pick<ExportRequests, 'exportImage'>;
  startAnimated: StartAnimatedExport;
  status: ExportStatus;
  host: Pick<Host, 'asyncFs' | 'paths' | 'saveFileAs'>;
  now(): Date;
  log(text: string): void;
}

export interface ExportInput {
  choices: ExportChoices;
  frameByFrame: boolean;
  removeWatermark: boolean;
  canvas: { width: number; height: number };
  /** A drawing without its background exports as a transparent PNG. */
  backgroundEnabled: boolean;
}

/** The host's cache path as a plain folder path. */
export function cacheFolder(host: Pick<Host, 'paths'>): string {
  return normalizePath(host.paths.cache);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function animatedOptions(input: ExportInput, cacheDir: string): AnimatedExportOptions {
  const format = input.choices.format as AnimatedFormat;
  const resolved = resolveExportSettings(input.choices, input.frameByFrame);
  return {
    format,
    cacheDir,
    watermark: !input.removeWatermark,
    fps: format === 'mp4' ? VIDEO_FPS : exportFps(resolved.motion.speed),
    durationSecs: resolved.duration,
    scale: exportScale(input.canvas.width, input.canvas.height),
    transparentBackground: resolved.transparent,
    progressive: resolved.progressive,
    speedMultiplier: resolved.motion.speed,
    wiggleMultiplier: resolved.motion.wiggle,
  };
}

async function makeStill(environment: ExportEnvironment, input: ExportInput, format: ExportFormat): Promise<string> {
  const image = await environment.requests.exportImage({
    format: format === 'jpg' ? 'jpeg' : 'png',
    transparentBackground: exportsTransparent(input.choices, input.frameByFrame, input.backgroundEnabled),
    watermark: !input.removeWatermark,
  });
  return writeStillExport(environment.host.asyncFs, cacheFolder(environment.host), image);
}

function makeAnimated(environment: ExportEnvironment, input: ExportInput): Promise<string> {
  const { status } = environment;
  let job: AnimatedExportJob | null = null;
  status.start({ determinate: true, onCancel: () => job?.cancel() });
  job = environment.startAnimated(animatedOptions(input, cacheFolder(environment.host)), {
    progress: (fraction) => status.progress(fraction),
    fileWritten: () => status.lockCancel(),
  });
  return job.done;
}

/**
 * Runs one export to its end. Failures end in the status "Export failed"; a cancelled export
 * reports nothing else. Resolves when the save dialog has closed.
 */
export async function runExport(environment: ExportEnvironment, input: ExportInput): Promise<void> {
  const { status, host } = environment;
  const format = input.choices.format;
  let path: string;
  try {
    if (isAnimated(format)) {
      path = await makeAnimated(environment, input);
    } else {
      status.start({ determinate: false });
      path = await makeStill(environment, input, format);
    }
  } catch (error) {
    if (error instanceof ExportCancelled) return;
    environment.log(`[export] ${format} failed: ${errorText(error)}`);
    status.fail(errorText(error) || 'export failed');
    return;
  }
  status.fileReady();
  try {
    const mimeType = MIME_TYPES[format];
    await host.saveFileAs(path, suggestedFileName(environment.now(), path, mimeType), mimeType);
  } catch (error) {
    environment.log(`[export] saving ${path} failed: ${errorText(error)}`);
    status.fail(errorText(error));
  }
}
