// The new-canvas choices (presets and custom sides) and the canvas routes the explorer pushes.
export interface CanvasPreset {
  labelKey: string;
  ratio: string;
  width: number;
  height: number;
}

export const CANVAS_PRESETS: readonly CanvasPreset[] = [
  { labelKey: 'newCanvas.vertical', ratio: '9:16', width: 1080, height: 1920 },
  { labelKey: 'newCanvas.square', ratio: '1:1', width: 1080, height: 1080 },
  { labelKey: 'newCanvas.landscape', ratio: '16:9', width: 1280, height: 720 },
  { labelKey: 'newCanvas.portrait', ratio: '4:5', width: 1080, height: 1350 },
  { labelKey: 'newCanvas.standard', ratio: '10:7', width: 2000, height: 1400 },
  { labelKey: 'newCanvas.sticker', ratio: '1:1', width: 512, height: 512 },
];

/** A preset's label keys, the desktop wording first. */
export function presetLabelKeys(preset: CanvasPreset): string[] {
  return [`desktop.${preset.labelKey}`, preset.labelKey];
}

export const CANVAS_MIN_SIDE = 64;
export const CANVAS_MAX_SIDE = 4096;
export const CUSTOM_SIDE_INITIAL = '1080';
const CUSTOM_SIDE_DIGITS = 4;
const PRESET_PREVIEW_SIDE = 64;

/** What a side field keeps of typed text: digits only, at most four. */
export function typedSide(text: string): string {
  return text.replace(/\D/g, '').slice(0, CUSTOM_SIDE_DIGITS);
}

/** The side a field creates: no digits gives the initial size; the rest is clamped. */
export function customSide(text: string): number {
  const digits = typedSide(text);
  const value = digits === '' ? Number(CUSTOM_SIDE_INITIAL) : Number.parseInt(digits, 10);
  return Math.min(CANVAS_MAX_SIDE, Math.max(CANVAS_MIN_SIDE, value));
}

/** A preset tile's rectangle: the canvas proportions with the longest side 64. */
export function presetPreview(width: number, height: number): { width: number; height: number } {
  const scale = PRESET_PREVIEW_SIDE / Math.max(width, height);
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** Where the opening transition of a new canvas starts: centred, 160 high. */
export function newCanvasOrigin(
  width: number,
  height: number,
  viewport: { width: number; height: number },
): { left: number; top: number; width: number; height: number } {
  const originHeight = 160;
  const originWidth = Math.min(280, Math.max(80, (width / height) * originHeight));
  return {
    left: (viewport.width - originWidth) / 2,
    top: (viewport.height - originHeight) / 2,
    width: originWidth,
    height: originHeight,
  };
}

export interface NewCanvasOptions {
  brush?: string;
  frames?: boolean;
  noBackground?: boolean;
}

export function newCanvasPath(width: number, height: number, now: number, options: NewCanvasOptions = {}): string {
  let path = `/canva?w=${width}&h=${height}&_k=${now}`;
  if (options.brush) path += `&brush=${encodeURIComponent(options.brush)}`;
  if (options.frames) path += '&frames=1';
  if (options.noBackground) path += '&nobg=1';
  return path;
}

/** Opening a project; `shareAt` opens its export tool at once. */
export function openProjectPath(project: { id: string; width: number; height: number }, shareAt?: number): string {
  const path = `/canva?id=${project.id}&w=${project.width}&h=${project.height}`;
  return shareAt === undefined ? path : `${path}&share=${shareAt}`;
}
