import { describe, expect, it } from 'vitest';
import {
  brushSupportsPressure,
  FALLBACK_BRUSH_RENDER,
  findBrush,
  getBrushRender,
  getCanvasBrushRender,
  getEffectiveBrushRender,
  isStaticStroke,
  mergeRenderPatch,
  type StrokeBrushInfo,
} from './brushes';
import { ALL_BRUSHES, BRUSH_CATEGORIES } from './catalogue';
import type { BrushAnimation, BrushRender, BrushRenderOverrides, Particles } from './types';

describe('brush catalogue', () => {
  it('holds 37 brushes with unique ids, in category order', () => {
    expect(ALL_BRUSHES).toHaveLength(37);
    expect(new Set(ALL_BRUSHES.map((brush) => brush.id)).size).toBe(37);
    expect(BRUSH_CATEGORIES.map((category) => category.id)).toEqual([
      'favorites',
      'scribble',
      'pixel',
      'pencil',
      'feutre',
      'marker',
      'painting',
      'texture',
      'particles',
      'nature',
    ]);
    expect(BRUSH_CATEGORIES[0]?.brushes).toEqual([]);
    expect(ALL_BRUSHES).toEqual(BRUSH_CATEGORIES.flatMap((category) => category.brushes));
    for (const category of BRUSH_CATEGORIES) {
      expect(category.labelKey).toBe(`brushCategories.${category.id}`);
    }
  });

  it('places each brush in its category', () => {
    const idsByCategory = Object.fromEntries(
      BRUSH_CATEGORIES.map((category) => [category.id, category.brushes.map((brush) => brush.id)]),
    );
    expect(idsByCategory).toEqual({
      favorites: [],
      scribble: ['stickyInk', 'scribbleFelt', 'trio', 'frameEcho', 'scribPen', 'shaggyInk', 'glitch'],
      pixel: ['pixel', 'pixelGlitch', 'pixelDust'],
      pencil: ['charcoal', 'crayon'],
      feutre: ['monoline', 'brush-pen', 'inkNib', 'scribblePen'],
      marker: ['alcohol-marker', 'neon', 'electric', 'electricPlain'],
      painting: ['blend', 'gouache', 'wetAcrylic', 'flatBrush', 'dryBrush', 'watercolor', 'fresco'],
      texture: ['grain-texture', 'chalk', 'dotted'],
      particles: ['stardust', 'embers'],
      nature: ['grass', 'rain', 'snow', 'lightning', 'butterflies'],
    });
  });

  it('gives every brush the base settings and none of the unused features', () => {
    for (const { id, render } of ALL_BRUSHES) {
      expect(render.strokeCap, id).toMatch(/^(round|square)$/);
      expect(render.widthMultiplier, id).toBeGreaterThan(0);
      expect(render.opacityMultiplier, id).toBeGreaterThan(0);
      for (const unused of ['stampImage', 'shapeMorph', 'dash', 'angleJitter', 'blendMode'] as const) {
        expect(render[unused], `${id}.${unused}`).toBeUndefined();
      }
    }
  });

  it('cannot be changed through a lookup result', () => {
    const render = getBrushRender('neon');
    expect(() => {
      (render as { widthMultiplier: number }).widthMultiplier = 3;
    }).toThrow(TypeError);
    expect(() => render.layers?.push({ widthMultiplier: 1, opacityMultiplier: 1 })).toThrow(TypeError);
  });
});

describe('brush lookup', () => {
  it('finds catalogue entries by exact id', () => {
    expect(findBrush('brush-pen')?.name).toBe('Brush Pen');
    expect(findBrush('Brush-Pen')).toBeUndefined();
    expect(findBrush('favorites')).toBeUndefined();
  });

  it('resolves an unknown id to a plain round envelope', () => {
    expect(getBrushRender('neon')).toBe(findBrush('neon')?.render);
    expect(getBrushRender('no-such-brush')).toEqual({
      strokeCap: 'round',
      widthMultiplier: 1,
      opacityMultiplier: 1,
    });
    expect(getBrushRender('')).toBe(FALLBACK_BRUSH_RENDER);
  });
});

describe('merging adjustments into brush settings', () => {
  const windyRain: Particles = {
    mode: 'rain',
    density: 1,
    count: 80,
    spread: 1,
    size: 0.38,
    sizeJitter: 0.4,
    lifetime: 0.7,
    rise: 32,
    wind: 0.4,
    speed: 1,
  };
  const cases: {
    name: string;
    id: string;
    overrides: BrushRenderOverrides;
    effective: Partial<BrushRender>;
    canvas: Partial<BrushRender>;
  }[] = [
    {
      name: 'a plain value replaces the brush value',
      id: 'monoline',
      overrides: { widthMultiplier: 2.5, stabilization: 7 },
      effective: { widthMultiplier: 2.5, stabilization: 7, thinning: 0 },
      canvas: { widthMultiplier: 2.5, stabilization: 7, thinning: 0 },
    },
    {
      name: 'an echo offset keeps the count in the panel, the canvas replaces the whole group',
      id: 'frameEcho',
      overrides: { echo: { offset: 5 } },
      effective: { echo: { count: 3, offset: 5 } },
      canvas: { echo: { offset: 5 } },
    },
    {
      name: 'parallel spacing merges field by field',
      id: 'trio',
      overrides: { parallel: { spacing: 12 } },
      effective: { parallel: { count: 3, spacing: 12 } },
      canvas: { parallel: { count: 3, spacing: 12 } },
    },
    {
      name: 'shaggy jitter merges field by field',
      id: 'shaggyInk',
      overrides: { shaggyLines: { jitterSpeed: 6 } },
      effective: {
        shaggyLines: { count: 3, spread: 0.6, jitterAmplitude: 1, jitterSpeed: 6, jitterFrequency: 0.8 },
      },
      canvas: {
        shaggyLines: { count: 3, spread: 0.6, jitterAmplitude: 1, jitterSpeed: 6, jitterFrequency: 0.8 },
      },
    },
    {
      name: 'opacity breathing merges field by field',
      id: 'watercolor',
      overrides: { opacityBreathing: { amplitude: 0.15 } },
      effective: { opacityBreathing: { amplitude: 0.15, period: 1.2 } },
      canvas: { opacityBreathing: { amplitude: 0.15, period: 1.2 } },
    },
    {
      name: 'particles merge field by field',
      id: 'rain',
      overrides: { particles: { wind: 0.4, count: 80 } },
      effective: { particles: windyRain },
      canvas: { particles: windyRain },
    },
    {
      name: 'other groups are replaced whole',
      id: 'crayon',
      overrides: { coverage: { min: 0.5, max: 0.8 } },
      effective: { coverage: { min: 0.5, max: 0.8 } },
      canvas: { coverage: { min: 0.5, max: 0.8 } },
    },
  ];

  it.each(cases)('$name', ({ id, overrides, effective, canvas }) => {
    const brush = getBrushRender(id);
    const before = structuredClone(brush);
    expect(getEffectiveBrushRender(id, overrides)).toEqual({ ...brush, ...effective });
    expect(getCanvasBrushRender(id, overrides)).toEqual({ ...brush, ...canvas });
    expect(getBrushRender(id)).toEqual(before);
  });

  it('gives the brush settings themselves without adjustments', () => {
    const render = getBrushRender('neon');
    expect(getEffectiveBrushRender('neon')).toBe(render);
    expect(getEffectiveBrushRender('neon', {})).toBe(render);
    expect(getCanvasBrushRender('neon', {})).toBe(render);
  });

  it('merges adjustments of an unknown brush over the fallback', () => {
    expect(getCanvasBrushRender('gone', { widthMultiplier: 2 })).toEqual({
      strokeCap: 'round',
      widthMultiplier: 2,
      opacityMultiplier: 1,
    });
  });
});

describe('mergeRenderPatch', () => {
  const cases: {
    name: string;
    saved: BrushRenderOverrides | undefined;
    patch: BrushRenderOverrides;
    merged: BrushRenderOverrides;
  }[] = [
    {
      name: 'starts from nothing',
      saved: undefined,
      patch: { widthMultiplier: 2 },
      merged: { widthMultiplier: 2 },
    },
    {
      name: 'replaces plain values and keeps the others',
      saved: { widthMultiplier: 2, stabilization: 3 },
      patch: { widthMultiplier: 1.5 },
      merged: { widthMultiplier: 1.5, stabilization: 3 },
    },
    {
      name: 'merges groups one level deep',
      saved: { particles: { count: 10 } },
      patch: { particles: { speed: 2 } },
      merged: { particles: { count: 10, speed: 2 } },
    },
    {
      name: 'replaces nested groups whole',
      saved: { pixelate: { cellRatio: 0.5, dust: { density: 1, core: 0.2 } } },
      patch: { pixelate: { dust: { density: 2, core: 0.4 } } },
      merged: { pixelate: { cellRatio: 0.5, dust: { density: 2, core: 0.4 } } },
    },
    {
      name: 'replaces lists instead of merging them',
      saved: { pressureCurve: [[0, 0], [0.5, 0.2], [1, 1]] },
      patch: { pressureCurve: [[0, 0], [1, 1]] },
      merged: { pressureCurve: [[0, 0], [1, 1]] },
    },
    {
      name: 'a group over a plain value replaces it',
      saved: { widthMultiplier: 2 },
      patch: { echo: { offset: 4 } },
      merged: { widthMultiplier: 2, echo: { offset: 4 } },
    },
  ];

  it.each(cases)('$name', ({ saved, patch, merged }) => {
    const savedBefore = structuredClone(saved);
    expect(mergeRenderPatch(saved, patch)).toEqual(merged);
    expect(saved).toEqual(savedBefore);
  });
});

describe('brushSupportsPressure', () => {
  it.each([
    ['monoline', true],
    ['neon', true],
    ['glitch', false],
    ['electric', false],
    ['scribblePen', false],
    ['charcoal', true],
    ['grain-texture', true],
    ['gouache', true],
    ['unknown-brush', true],
  ])('%s → %s', (id, expected) => {
    expect(brushSupportsPressure(id)).toBe(expected);
  });
});

describe('isStaticStroke', () => {
  const moving: BrushAnimation = { amplitude: 3, speed: 2, frequency: 0.3, wavelength: 1 };
  const still: BrushAnimation = { amplitude: 0, speed: 2, frequency: 0.3, wavelength: 1 };
  const frozen: BrushAnimation = { amplitude: 3, speed: 0, frequency: 0.3, wavelength: 1 };
  const stamp = {
    id: 'leaf',
    subStrokes: 2,
    perpSpread: 0.3,
    subStrokeOpacity: 0.5,
    fadeInFraction: 0.1,
    fadeOutFraction: 0.1,
  };

  const animatedStamp = { ...stamp, animated: { drift: 1, speed: 1, frequency: 1 } };
  const shaggy = { count: 3, spread: 1, jitterAmplitude: 1, jitterSpeed: 1, jitterFrequency: 1 };
  const plain = {};

  const cases: [string, StrokeBrushInfo, BrushAnimation | undefined, boolean][] = [
    ['a still image stamp, even when moving', { renderOverrides: { stampImage: stamp }, animation: moving }, moving, true],
    ['an animated image stamp', { renderOverrides: { stampImage: animatedStamp } }, undefined, false],
    ['a shape morph', { renderOverrides: { shapeMorph: { frames: 4, amplitude: 1, period: 1 } } }, still, false],
    ['opacity breathing', { renderOverrides: { opacityBreathing: { amplitude: 0.05, period: 1 } } }, still, false],
    ['shaggy lines', { renderOverrides: { shaggyLines: shaggy } }, still, false],
    ['its own motion', { renderOverrides: plain, animation: moving }, still, false],
    ['its own still motion over a moving current one', { renderOverrides: plain, animation: still }, moving, true],
    ['zero speed', { renderOverrides: plain, animation: frozen }, undefined, true],
    ['the current motion when it has none', { renderOverrides: plain }, moving, false],
    ['no motion at all', { renderOverrides: plain }, undefined, true],
    ['the catalogue settings without its own copy', { brushId: 'watercolor' }, still, false],
    ['a monoline without a brush id', { brushId: '' }, still, true],
  ];

  it.each(cases)('%s', (_name, stroke, current, expected) => {
    expect(isStaticStroke(stroke, current)).toBe(expected);
  });
});
