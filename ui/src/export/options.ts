// The export choices and the rules that turn them into what the engine is asked for. Pure, so
// the screen, the preview and the export itself read the same numbers.

export type ExportFormat = 'gif' | 'mp4' | 'apng' | 'png' | 'jpg';
export type ExportEffect = 'speed' | 'wiggle' | 'progressive';
/** An effect tile: "normal" stands for no effect. */
export type EffectChoice = 'normal' | ExportEffect;
export type MotionEffect = 'speed' | 'wiggle';

export interface EffectAmounts {
  speed: number;
  wiggle: number;
}

export interface ExportChoices {
  format: ExportFormat;
  /** Seconds of animation. */
  duration: number;
  transparentBg: boolean;
  effects: readonly ExportEffect[];
  amounts: EffectAmounts;
}

export interface Motion {
  speed: number;
  wiggle: number;
}

export const DURATION_MIN = 1;
export const DURATION_MAX = 15;
export const DURATION_STEP = 0.1;
export const EXPORT_MAX_SIDE = 1920;
export const EFFECT_AMOUNT_MIN = 0.5;
export const EFFECT_AMOUNT_MAX = 4;
export const EFFECT_AMOUNT_STEP = 0.1;
export const DEFAULT_EFFECT_AMOUNTS: EffectAmounts = { speed: 2, wiggle: 2 };
const ANIMATED_FPS_BASE = 15;
const ANIMATED_FPS_MAX = 30;

/** Tiles in this order. */
export const FORMATS: readonly ExportFormat[] = ['gif', 'mp4', 'apng', 'png', 'jpg'];
export const ANIMATED_FORMATS: readonly string[] = ['sticker', 'gif', 'mp4', 'apng'];
export const EFFECT_CHOICES: readonly EffectChoice[] = ['normal', 'speed', 'wiggle', 'progressive'];
const EFFECT_ORDER: readonly ExportEffect[] = ['speed', 'wiggle', 'progressive'];

export const EFFECT_MOTION: Readonly<Record<EffectChoice, Motion>> = {
  normal: { speed: 1, wiggle: 1 },
  speed: { speed: 2, wiggle: 1 },
  wiggle: { speed: 1, wiggle: 2 },
  progressive: { speed: 1, wiggle: 1 },
};

export const INITIAL_CHOICES: ExportChoices = {
  format: 'gif',
  duration: 3,
  transparentBg: false,
  effects: [],
  amounts: DEFAULT_EFFECT_AMOUNTS,
};

export const MIME_TYPES: Readonly<Record<ExportFormat, string>> = {
  jpg: 'image/jpeg',
  png: 'image/png',
  apng: 'image/png',
  gif: 'image/gif',
  mp4: 'video/mp4',
};

export function isAnimated(format: string): boolean {
  return ANIMATED_FORMATS.includes(format);
}

function roundToTenth(value: number): number {
  return Math.round(value * 10) / 10;
}

/** A duration the engine accepts: 1..15 s in tenths; anything not a number keeps the start value. */
export function clampDuration(value: number): number {
  if (!Number.isFinite(value)) return INITIAL_CHOICES.duration;
  return Math.min(DURATION_MAX, Math.max(DURATION_MIN, roundToTenth(value)));
}

/** An effect multiplier: 0.5..4 in tenths; anything not a number keeps the given default. */
export function clampAmount(value: number, fallback: number): number {
  if (!Number.isFinite(value)) return fallback;
  return Math.min(EFFECT_AMOUNT_MAX, Math.max(EFFECT_AMOUNT_MIN, roundToTenth(value)));
}

export interface ExportSections {
  duration: boolean;
  watermark: boolean;
  transparent: boolean;
  /** The effect tiles shown, "normal" first; empty when the format has none. */
  effects: readonly EffectChoice[];
}

/** What the options panel shows for a format. */
export function exportSections(format: ExportFormat, frameByFrame: boolean): ExportSections {
  if (!isAnimated(format)) return { duration: false, watermark: true, transparent: false, effects: [] };
  return {
    duration: true,
    watermark: true,
    transparent: format === 'gif' || format === 'apng',
    effects: frameByFrame ? ['normal', 'speed', 'wiggle'] : EFFECT_CHOICES,
  };
}

/** The effects after a tile is chosen. */
export function toggleEffect(effects: readonly ExportEffect[], choice: EffectChoice): ExportEffect[] {
  if (choice === 'normal') return [];
  if (effects.includes(choice)) return effects.filter((effect) => effect !== choice);
  if (choice === 'progressive') return ['progressive'];
  return [...effects.filter((effect) => effect !== 'progressive'), choice];
}

export interface ResolvedExport {
  effects: ExportEffect[];
  /** The effects joined by "+", or "normal". */
  effectLabel: string;
  progressive: boolean;
  motion: Motion;
  transparent: boolean;
  duration: number;
}

/** The choices as the export applies them: only what the format offers counts. */
export function resolveExportSettings(choices: ExportChoices, frameByFrame: boolean): ResolvedExport {
  const sections = exportSections(choices.format, frameByFrame);
  const effects = EFFECT_ORDER.filter((effect) => choices.effects.includes(effect) && sections.effects.includes(effect));
  return {
    effects,
    effectLabel: effects.length > 0 ? effects.join('+') : 'normal',
    progressive: effects.includes('progressive'),
    motion: {
      speed: effects.includes('speed') ? choices.amounts.speed : 1,
      wiggle: effects.includes('wiggle') ? choices.amounts.wiggle : 1,
    },
    transparent: sections.transparent && choices.transparentBg,
    duration: Math.min(choices.duration, DURATION_MAX),
  };
}

/**
 * Whether the exported picture has no background: by the switch where it is offered, and for a
 * PNG of a drawing whose background is disabled even though PNG has no switch.
 */
export function exportsTransparent(choices: ExportChoices, frameByFrame: boolean, backgroundEnabled: boolean): boolean {
  if (choices.format === 'png') return !backgroundEnabled;
  return resolveExportSettings(choices, frameByFrame).transparent;
}

/** The scale that keeps every side of an animated export within 1920 pixels. */
export function exportScale(width: number, height: number): number {
  const longer = Math.max(width, height);
  return longer > 0 ? Math.min(EXPORT_MAX_SIDE / longer, 1) : 1;
}

/** Frames per second of a GIF or animated PNG: faster motion needs more frames. */
export function exportFps(motionSpeed: number): number {
  return Math.min(ANIMATED_FPS_MAX, Math.round(ANIMATED_FPS_BASE * Math.max(1, motionSpeed)));
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const WATERMARK_IMAGE = { width: 1622, height: 244 } as const;
export const WATERMARK_TINT = 'rgb(122, 125, 130)';
export const WATERMARK_OPACITY = 0.55;

/** Where the "made with" mark sits on a picture of w x h: top-left, scaled with the picture. */
export function watermarkRect(width: number, height: number): Rect {
  const markWidth = Math.min(Math.max(Math.round(0.26 * width), 64), WATERMARK_IMAGE.width);
  const markHeight = Math.max(Math.round((WATERMARK_IMAGE.height * markWidth) / WATERMARK_IMAGE.width), 1);
  const margin = Math.round(0.03 * Math.min(width, height));
  return { x: margin, y: margin, width: markWidth, height: markHeight };
}

const EXTENSIONS_BY_MIME: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'video/mp4': 'mp4',
};

const two = (value: number): string => String(value).padStart(2, '0');

/** "Scrivel_20261213_214501.gif": the local date and time, the extension by media type. */
export function suggestedFileName(now: Date, path: string, mimeType: string): string {
  const ownExtension = /\.([A-Za-z0-9]+)$/.exec(path.slice(path.lastIndexOf('/') + 1))?.[1];
  const extension = EXTENSIONS_BY_MIME[mimeType] ?? ownExtension?.toLowerCase() ?? 'bin';
  const date = `${String(now.getFullYear()).padStart(4, '0')}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `Scrivel_${date}_${time}.${extension}`;
}
