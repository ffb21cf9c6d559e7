import { describe, expect, it } from 'vitest';
import {
  clampAmount,
  clampDuration,
  exportFps,
  exportScale,
  exportSections,
  INITIAL_CHOICES,
  resolveExportSettings,
  suggestedFileName,
  toggleEffect,
  watermarkRect,
  type EffectChoice,
  type ExportChoices,
  type ExportEffect,
} from './options';

describe('option clamps', () => {
  it.each([
    ['inside the range, rounded to a tenth', 2.345, 2.3],
    ['below the minimum', 0.2, 1],
    ['above the maximum', 40, 15],
    ['exactly the maximum', 15, 15],
    ['not a number keeps the start value', Number.NaN, 3],
    ['infinite keeps the start value', Number.POSITIVE_INFINITY, 3],
  ])('duration: %s', (_name, value, expected) => {
    expect(clampDuration(value)).toBe(expected);
  });

  it.each([
    ['rounded to a tenth', 2.26, 2.3],
    ['below 0.5', 0.1, 0.5],
    ['above 4', 9, 4],
    ['not a number keeps the default', Number.NaN, 2],
  ])('effect amount: %s', (_name, value, expected) => {
    expect(clampAmount(value, 2)).toBe(expected);
  });
});

describe('effect choice', () => {
  it.each<[string, ExportEffect[], EffectChoice, ExportEffect[]]>([
    ['normal clears every effect', ['speed', 'wiggle'], 'normal', []],
    ['a chosen effect is removed', ['speed', 'wiggle'], 'speed', ['wiggle']],
    ['speed is added to wiggle', ['wiggle'], 'speed', ['wiggle', 'speed']],
    ['progressive after speed and wiggle stands alone', ['speed', 'wiggle'], 'progressive', ['progressive']],
    ['wiggle then removes progressive', ['progressive'], 'wiggle', ['wiggle']],
    ['progressive chosen again is removed', ['progressive'], 'progressive', []],
  ])('%s', (_name, effects, choice, expected) => {
    expect(toggleEffect(effects, choice)).toEqual(expected);
  });
});

describe('sections by format', () => {
  it.each([
    ['png', false, { duration: false, transparent: false, effects: [] }],
    ['jpg', false, { duration: false, transparent: false, effects: [] }],
    ['gif', false, { duration: true, transparent: true, effects: ['normal', 'speed', 'wiggle', 'progressive'] }],
    ['apng', false, { duration: true, transparent: true, effects: ['normal', 'speed', 'wiggle', 'progressive'] }],
    ['mp4', false, { duration: true, transparent: false, effects: ['normal', 'speed', 'wiggle', 'progressive'] }],
    ['gif', true, { duration: true, transparent: true, effects: ['normal', 'speed', 'wiggle'] }],
  ] as const)('%s (frame by frame: %s)', (format, frameByFrame, expected) => {
    expect(exportSections(format, frameByFrame)).toEqual({ ...expected, watermark: true });
  });
});

describe('resolved export settings', () => {
  const choices = (patch: Partial<ExportChoices>): ExportChoices => ({ ...INITIAL_CHOICES, ...patch });

  it('keeps only offered effects, in the fixed order, with their amounts', () => {
    const resolved = resolveExportSettings(
      choices({ effects: ['wiggle', 'speed'], amounts: { speed: 3, wiggle: 1.5 }, transparentBg: true }),
      false,
    );
    expect(resolved).toEqual({
      effects: ['speed', 'wiggle'],
      effectLabel: 'speed+wiggle',
      progressive: false,
      motion: { speed: 3, wiggle: 1.5 },
      transparent: true,
      duration: 3,
    });
  });

  it.each([
    ['progressive in frame-by-frame mode is not applied', choices({ effects: ['progressive'] }), true, 'normal', false],
    ['progressive otherwise is', choices({ effects: ['progressive'] }), false, 'progressive', true],
    ['a still format applies no effect', choices({ format: 'png', effects: ['speed'] }), false, 'normal', false],
  ])('%s', (_name, chosen, frameByFrame, label, progressive) => {
    const resolved = resolveExportSettings(chosen, frameByFrame);
    expect(resolved.effectLabel).toBe(label);
    expect(resolved.progressive).toBe(progressive);
    expect(resolved.motion).toEqual({ speed: 1, wiggle: 1 });
  });

  it('applies the transparent switch only where it is offered', () => {
    expect(resolveExportSettings(choices({ format: 'mp4', transparentBg: true }), false).transparent).toBe(false);
    expect(resolveExportSettings(choices({ format: 'apng', transparentBg: true }), false).transparent).toBe(true);
  });
});

describe('size and frame rate', () => {
  it.each([
    ['4096 x 4096 is capped at 1920', 4096, 4096, 0.46875],
    ['1080 x 1920 stays full size', 1080, 1920, 1],
    ['3840 x 1000 by its longer side', 3840, 1000, 0.5],
    ['small canvases are never enlarged', 300, 200, 1],
  ])('scale: %s', (_name, width, height, expected) => {
    expect(exportScale(width, height)).toBe(expected);
  });

  it.each([
    ['normal motion', 1, 15],
    ['slowed motion never lowers the rate', 0.5, 15],
    ['speed 1.5', 1.5, 23],
    ['speed 3 is capped at 30', 3, 30],
  ])('fps: %s', (_name, speed, expected) => {
    expect(exportFps(speed)).toBe(expected);
  });
});

describe('watermark geometry', () => {
  it.each([
    ['a 1080 x 1920 export', 1080, 1920, { x: 32, y: 32, width: 281, height: 42 }],
    ['a tiny export keeps the 64 px minimum', 100, 100, { x: 3, y: 3, width: 64, height: 10 }],
    ['a huge export keeps the image width at most', 8000, 8000, { x: 240, y: 240, width: 1622, height: 244 }],
  ])('%s', (_name, width, height, expected) => {
    expect(watermarkRect(width, height)).toEqual(expected);
  });
});

describe('suggested file name', () => {
  const when = new Date(2026, 0, 5, 7, 8, 9);
  it.each([
    ['a GIF by its media type', '/c/canvas_export.gif', 'image/gif', 'Scrivel_20260105_070809.gif'],
    ['JPEG as jpg', '/c/canvas_export.jpg', 'image/jpeg', 'Scrivel_20260105_070809.jpg'],
    ['an animated PNG as png', '/c/canvas_export.png', 'image/png', 'Scrivel_20260105_070809.png'],
    ['an unknown type takes the file own extension', '/c/frames.webm', 'video/webm', 'Scrivel_20260105_070809.webm'],
    ['else bin', '/c.d/file', 'application/x-unknown', 'Scrivel_20260105_070809.bin'],
  ])('%s', (_name, path, mime, expected) => {
    expect(suggestedFileName(when, path, mime)).toBe(expected);
  });
});
