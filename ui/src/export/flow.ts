// One export from the user's choices to the save dialog: the request to the engine, the status
// the pill shows, the file in the cache folder, and its delivery.
import {
  ExportCancelled,
  VIDEO_FPS,
  type AnimatedExportJob,
  type AnimatedExportOptions,
  type AnimatedExports,
  type AnimatedFormat,
} from '../engine/animatedExport';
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
  type ExportChoices,
  type ExportFormat,
} from './options';
import type { ExportRequests } from './requests';
import type { ExportStatus } from './status';

export interface ExportEnvironment {
  requests: Pick<ExportRequests, 'exportImage'>;
  animated: Pick<AnimatedExports, 'begin'>;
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

async function makeAnimated(environment: ExportEnvironment, input: ExportInput): Promise<string> {
  const { status } = environment;
  let job: AnimatedExportJob | null = null;
  status.start({ determinate: true, onCancel: () => job?.cancel() });
  job = environment.animated.begin(animatedOptions(input, cacheFolder(environment.host)), {
    onProgress: (progress) => status.progress(progress.fraction),
    onCancelLocked: () => status.lockCancel(),
  });
  return (await job.result).path;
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
