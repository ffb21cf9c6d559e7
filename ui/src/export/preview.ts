// The live preview's arithmetic: the box it is shown in, the clock it plays on and the frame it
// asks the engine for.
import { exportsTransparent, isAnimated, resolveExportSettings, type ExportChoices } from './options';
import type { PreviewRequest } from './requests';

export const PREVIEW_INTERVAL_MS = 83;
export const PREVIEW_STEP_SECS = 0.083;
const PREVIEW_MAX_SIZE = 640;
const PREVIEW_OVERSAMPLE = 1.5;

export interface Size {
  width: number;
  height: number;
}

/** The largest box of the canvas's proportions inside the free area. */
export function previewBox(area: Size, canvas: Size): Size {
  if (!(area.width > 0 && area.height > 0 && canvas.width > 0 && canvas.height > 0)) return { width: 0, height: 0 };
  const scale = Math.min(area.width / canvas.width, area.height / canvas.height);
  return { width: Math.floor(canvas.width * scale), height: Math.floor(canvas.height * scale) };
}

/** The preview clock one step later, wrapped at the loop's length. */
export function nextPreviewTime(time: number, duration: number): number {
  const next = time + PREVIEW_STEP_SECS;
  return duration > 0 ? next % duration : 0;
}

/** The frame to ask for at `time`, sharp enough for the box it fills. */
export function previewRequest(
  choices: ExportChoices,
  frameByFrame: boolean,
  backgroundEnabled: boolean,
  time: number,
  box: Size,
): PreviewRequest {
  const resolved = resolveExportSettings(choices, frameByFrame);
  const progressive = isAnimated(choices.format) && resolved.progressive;
  return {
    maxSize: Math.min(PREVIEW_MAX_SIZE, Math.round(PREVIEW_OVERSAMPLE * Math.max(box.width, box.height))),
    transparentBackground: exportsTransparent(choices, frameByFrame, backgroundEnabled),
    ...(progressive ? { progress: resolved.duration > 0 ? time / resolved.duration : 0 } : {}),
    time,
    loopSecs: resolved.duration,
    speedMultiplier: resolved.motion.speed,
    wiggleMultiplier: resolved.motion.wiggle,
  };
}
