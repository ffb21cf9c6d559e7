import { describe, expect, it } from 'vitest';
import { findBrush, getCanvasBrushRender, mergeRenderPatch } from './brushes';
import {
  formatSliderValue,
  getSlidersForBrush,
  sliderValue,
  STABILIZATION_MAX,
  stabilizationFromPercent,
  stabilizationToPercent,
  type BrushSlider,
  type BrushSliderKey,
} from './sliders';
import type { BrushDefinition } from './types';

function brush(id: string): BrushDefinition {
  const found = findBrush(id);
  if (!found) throw new Error(`no brush ${id}`);
  return found;
}

function slider(brushId: string, key: BrushSliderKey): BrushSlider {
  const found = getSlidersForBrush(brush(brushId)).find((s) => s.key === key);
  if (!found) throw new Error(`${brushId} has no slider ${key}`);
  return found;
}

const morphing: BrushDefinition = {
  id: 'morph-test',
  name: 'Morph',
  animation: { amplitude: 0, speed: 0, frequency: 0, wavelength: 1 },
  render: { shapeMorph: { frames: 6, amplitude: 0.5, period: 1.2 } },
};

describe('stabilization percent', () => {
  it.each([
    [0, 0],
    [-5, 0],
    [Number.NaN, 0],
    [100, STABILIZATION_MAX],
    [150, STABILIZATION_MAX],
    [50, 2 * (1 / 0.54 - 1)],
    [25, 2 * (1 / 0.77 - 1)],
  ])('%s %% stores %s', (percent, stored) => {
    expect(stabilizationFromPercent(percent)).toBeCloseTo(stored, 10);
  });

  it.each([
    [0, 0],
    [-1, 0],
    [Number.NaN, 0],
    [STABILIZATION_MAX, 100],
    [40, 100],
    [3, 65],
    [2 * (1 / 0.54 - 1), 50],
  ])('stored %s shows %s %%', (stored, percent) => {
    expect(stabilizationToPercent(stored)).toBe(percent);
  });

  it('is linear in the engine factor and reads back every whole percentage', () => {
    for (let percent = 0; percent <= 100; percent += 1) {
      const stored = stabilizationFromPercent(percent);
      expect(1 / (0.5 * stored + 1)).toBeCloseTo(1 - 0.92 * (percent / 100), 10);
      expect(stabilizationToPercent(stored)).toBe(percent);
    }
  });
});

describe('getSlidersForBrush', () => {
  const always: BrushSliderKey[] = ['stabilization', 'width-multiplier'];
  const wave: BrushSliderKey[] = ['wave-speed', 'wave-jiggle'];
  const particles: BrushSliderKey[] = ['particles-speed', 'particles-count'];
  it.each<[string, BrushSliderKey[]]>([
    ['monoline', [...wave, ...always]],
    ['pixelDust', [...wave, ...always]],
    ['shaggyInk', ['shaggy-speed', 'shaggy-amplitude', ...always]],
    ['trio', [...wave, 'parallel-spacing', ...always]],
    ['frameEcho', [...wave, 'echo-offset', ...always]],
    ['watercolor', [...wave, 'breathing-amplitude', ...always]],
    ['stardust', [...particles, 'particles-trail', ...always]],
    ['snow', [...particles, 'particles-trail', ...always]],
    ['grass', [...particles, 'nature-wind', 'nature-height', ...always]],
    ['rain', [...particles, 'nature-wind', 'nature-height', ...always]],
  ])('%s offers its sliders in order', (id, keys) => {
    expect(getSlidersForBrush(brush(id)).map((s) => s.key)).toEqual(keys);
  });

  it('offers the morph sliders for a shape morph', () => {
    expect(getSlidersForBrush(morphing).map((s) => s.key)).toEqual([
      'morph-period',
      'morph-amplitude',
      ...always,
    ]);
  });

  it('gives each slider its label, range and step', () => {
    const ranges = [
      slider('monoline', 'stabilization'),
      slider('rain', 'nature-wind'),
      slider('monoline', 'wave-jiggle'),
    ].map(({ labelKey, min, max, step }) => ({ labelKey, min, max, step }));
    expect(ranges).toEqual([
      { labelKey: 'brushParams.stabilization', min: 0, max: 100, step: 1 },
      { labelKey: 'brushParams.wind', min: 0, max: 0.8, step: 0.05 },
      { labelKey: 'brushParams.jiggle', min: 0, max: 20, step: 0.5 },
    ]);
  });
});

describe('slider values and writes', () => {
  it('shows the saved adjustment when there is one, else the brush value', () => {
    const stabilization = slider('stickyInk', 'stabilization');
    expect(sliderValue(stabilization, brush('stickyInk'))).toBe(65);
    const saved = { stabilization: stabilizationFromPercent(42) };
    expect(sliderValue(stabilization, brush('stickyInk'), saved)).toBe(42);

    const speed = slider('monoline', 'wave-speed');
    expect(sliderValue(speed, brush('monoline'))).toBe(2);
    expect(sliderValue(speed, brush('monoline'), undefined, { speed: 3.3 })).toBe(3.3);

    const count = slider('rain', 'particles-count');
    expect(sliderValue(count, brush('rain'), { particles: { wind: 0.2 } })).toBe(50);
    expect(sliderValue(slider('monoline', 'width-multiplier'), brush('monoline'))).toBe(1);
    expect(sliderValue(slider('stardust', 'particles-trail'), brush('stardust'))).toBe(0.4);
  });

  it('falls back to the documented defaults for particle fields the brush leaves out', () => {
    const sparse: BrushDefinition = {
      id: 'sparse',
      name: 'Sparse',
      animation: { amplitude: 0, speed: 0, frequency: 0, wavelength: 1 },
      render: { particles: { mode: 'grass', density: 1, spread: 1, size: 1, lifetime: 1 } },
    };
    const values = Object.fromEntries(
      getSlidersForBrush(sparse).map((s) => [s.key, sliderValue(s, sparse)]),
    );
    expect(values).toEqual({
      'particles-speed': 1,
      'particles-count': 1,
      'nature-wind': 0,
      'nature-height': 1,
      stabilization: 0,
      'width-multiplier': 1,
    });
  });

  it.each([
    ['monoline', 'wave-jiggle', 7.5, { kind: 'animation', patch: { amplitude: 7.5 } }],
    ['monoline', 'wave-speed', 4, { kind: 'animation', patch: { speed: 4 } }],
    ['monoline', 'stabilization', 100, { kind: 'render', patch: { stabilization: 23 } }],
    ['monoline', 'width-multiplier', 1.7, { kind: 'render', patch: { widthMultiplier: 1.7 } }],
    ['rain', 'particles-count', 41.6, { kind: 'render', patch: { particles: { count: 42 } } }],
    ['rain', 'nature-height', 20, { kind: 'render', patch: { particles: { rise: 20 } } }],
    ['stardust', 'particles-trail', 0.6, { kind: 'render', patch: { particles: { trail: 0.6 } } }],
    ['frameEcho', 'echo-offset', 5, { kind: 'render', patch: { echo: { offset: 5 } } }],
    ['trio', 'parallel-spacing', 2, { kind: 'render', patch: { parallel: { spacing: 2 } } }],
    ['shaggyInk', 'shaggy-amplitude', 2, { kind: 'render', patch: { shaggyLines: { jitterAmplitude: 2 } } }],
    ['watercolor', 'breathing-amplitude', 0.1, { kind: 'render', patch: { opacityBreathing: { amplitude: 0.1 } } }],
  ] as const)('%s %s = %s writes %o', (brushId, key, value, write) => {
    expect(slider(brushId, key).write(value)).toEqual(write);
  });

  it('writes morph settings into the shape morph group', () => {
    const [period, amplitude] = getSlidersForBrush(morphing);
    expect(period?.write(2)).toEqual({ kind: 'render', patch: { shapeMorph: { period: 2 } } });
    expect(amplitude?.write(0.3)).toEqual({
      kind: 'render',
      patch: { shapeMorph: { amplitude: 0.3 } },
    });
  });

  it('sends an echo offset alone, so the canvas draws the default three echoes', () => {
    const write = slider('frameEcho', 'echo-offset').write(6);
    if (write.kind !== 'render') throw new Error('echo offset is a render setting');
    const saved = mergeRenderPatch(undefined, write.patch);
    expect(getCanvasBrushRender('frameEcho', saved).echo).toEqual({ offset: 6 });
  });

  it.each([
    ['monoline', 'wave-speed', 2.25, '2.3'],
    ['watercolor', 'breathing-amplitude', 0.05, '5%'],
    ['rain', 'nature-wind', 0.55, '55%'],
    ['stardust', 'particles-speed', 1.5, '× 1.5'],
    ['trio', 'parallel-spacing', 8, '8 px'],
    ['monoline', 'stabilization', 42, '42%'],
    ['monoline', 'width-multiplier', 1, '1.0x'],
  ] as const)('%s %s shows %s as %s', (brushId, key, value, text) => {
    expect(formatSliderValue(slider(brushId, key), value)).toBe(text);
  });
});
