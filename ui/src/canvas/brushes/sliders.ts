// The adjustable parameters of a brush. Each slider reads its value from the brush's effective
// settings and writes either an animation override or a render patch for `mergeRenderPatch`.
import { applyBrushOverrides } from './brushes';
import type { BrushAnimation, BrushDefinition, BrushRender, BrushRenderOverrides } from './types';

/** The engine's largest useful stabilization: its smoothing factor reaches its floor of 0.08. */
export const STABILIZATION_MAX = 23;

// With the engine's factor f = 1/(0.5·s + 1) and f = 1 − 0.92·o, the percentage is linear in
// the smoothing strength and 100 % lands exactly on the floor.
const FACTOR_RANGE = 0.92;

/** Engine stabilization value for a slider percentage (0–100). */
export function stabilizationFromPercent(percent: number): number {
  const fraction = Math.min(Math.max(percent, 0), 100) / 100;
  if (!(fraction > 0)) return 0;
  if (fraction >= 1) return STABILIZATION_MAX;
  return 2 * (1 / (1 - FACTOR_RANGE * fraction) - 1);
}

/** Slider percentage (whole number) for an engine stabilization value. */
export function stabilizationToPercent(stabilization: number): number {
  const s = Math.min(Math.max(stabilization, 0), STABILIZATION_MAX);
  if (!(s > 0)) return 0;
  return Math.round(((1 - 1 / (1 + 0.5 * s)) / FACTOR_RANGE) * 100);
}

export type BrushSliderKey =
  | 'wave-speed'
  | 'wave-jiggle'
  | 'morph-period'
  | 'morph-amplitude'
  | 'shaggy-speed'
  | 'shaggy-amplitude'
  | 'breathing-amplitude'
  | 'particles-speed'
  | 'particles-count'
  | 'nature-wind'
  | 'nature-height'
  | 'particles-trail'
  | 'parallel-spacing'
  | 'echo-offset'
  | 'stabilization'
  | 'width-multiplier';

/**
 * How a value is shown: `value` as is; `fractionPercent` a 0–1 value as a rounded percentage;
 * `percent` a value already in percent; `times` with a leading "× "; `px` with " px";
 * `multiplier` with one decimal and "x".
 */
export type BrushSliderDisplay = 'value' | 'fractionPercent' | 'percent' | 'times' | 'px' | 'multiplier';

export type BrushSliderWrite =
  | { kind: 'animation'; patch: Partial<BrushAnimation> }
  | { kind: 'render'; patch: BrushRenderOverrides };

export interface BrushSlider {
  key: BrushSliderKey;
  labelKey: `brushParams.${string}`;
  min: number;
  max: number;
  step: number;
  display: BrushSliderDisplay;
  /** The value shown for the given effective settings and animation. */
  read(render: BrushRender, animation: BrushAnimation): number;
  /** The override a new slider value makes. */
  write(value: number): BrushSliderWrite;
}

interface SliderDefinition extends BrushSlider {
  shownFor(brush: BrushDefinition): boolean;
}

const animationWrite = (patch: Partial<BrushAnimation>): BrushSliderWrite => ({
  kind: 'animation',
  patch,
});
const renderWrite = (patch: BrushRenderOverrides): BrushSliderWrite => ({ kind: 'render', patch });

const isWaving = (brush: BrushDefinition): boolean =>
  brush.animation.amplitude > 0 || brush.animation.speed > 0;
const isNatureFlow = (brush: BrushDefinition): boolean => {
  const mode = brush.render.particles?.mode;
  return mode === 'rain' || mode === 'grass';
};
const always = (): boolean => true;

// In display order: the animation pair first, stabilization and thickness last.
const SLIDERS: readonly SliderDefinition[] = [
  {
    key: 'wave-speed',
    labelKey: 'brushParams.speed',
    min: 0,
    max: 10,
    step: 0.1,
    display: 'value',
    shownFor: isWaving,
    read: (_render, animation) => animation.speed,
    write: (speed) => animationWrite({ speed }),
  },
  {
    key: 'wave-jiggle',
    labelKey: 'brushParams.jiggle',
    min: 0,
    max: 20,
    step: 0.5,
    display: 'value',
    shownFor: isWaving,
    read: (_render, animation) => animation.amplitude,
    write: (amplitude) => animationWrite({ amplitude }),
  },
  {
    key: 'morph-period',
    labelKey: 'brushParams.morphSpeed',
    min: 0.2,
    max: 3,
    step: 0.1,
    display: 'value',
    shownFor: (brush) => brush.render.shapeMorph !== undefined,
    read: (render) => render.shapeMorph?.period ?? 0,
    write: (period) => renderWrite({ shapeMorph: { period } }),
  },
  {
    key: 'morph-amplitude',
    labelKey: 'brushParams.intensity',
    min: 0.1,
    max: 3,
    step: 0.1,
    display: 'value',
    shownFor: (brush) => brush.render.shapeMorph !== undefined,
    read: (render) => render.shapeMorph?.amplitude ?? 0,
    write: (amplitude) => renderWrite({ shapeMorph: { amplitude } }),
  },
  {
    key: 'shaggy-speed',
    labelKey: 'brushParams.vibration',
    min: 0.5,
    max: 8,
    step: 0.5,
    display: 'value',
    shownFor: (brush) => brush.render.shaggyLines !== undefined,
    read: (render) => render.shaggyLines?.jitterSpeed ?? 0,
    write: (jitterSpeed) => renderWrite({ shaggyLines: { jitterSpeed } }),
  },
  {
    key: 'shaggy-amplitude',
    labelKey: 'brushParams.amplitude',
    min: 0.2,
    max: 4,
    step: 0.1,
    display: 'value',
    shownFor: (brush) => brush.render.shaggyLines !== undefined,
    read: (render) => render.shaggyLines?.jitterAmplitude ?? 0,
    write: (jitterAmplitude) => renderWrite({ shaggyLines: { jitterAmplitude } }),
  },
  {
    key: 'breathing-amplitude',
    labelKey: 'brushParams.breathing',
    min: 0.01,
    max: 0.2,
    step: 0.01,
    display: 'fractionPercent',
    shownFor: (brush) => brush.render.opacityBreathing !== undefined,
    read: (render) => render.opacityBreathing?.amplitude ?? 0,
    write: (amplitude) => renderWrite({ opacityBreathing: { amplitude } }),
  },
  {
    key: 'particles-speed',
    labelKey: 'brushParams.speed',
    min: 0.5,
    max: 3,
    step: 0.5,
    display: 'times',
    shownFor: (brush) => brush.render.particles !== undefined,
    read: (render) => render.particles?.speed ?? 1,
    write: (speed) => renderWrite({ particles: { speed } }),
  },
  {
    key: 'particles-count',
    labelKey: 'brushParams.particles',
    min: 1,
    max: 200,
    step: 1,
    display: 'value',
    shownFor: (brush) => brush.render.particles !== undefined,
    read: (render) => render.particles?.count ?? 1,
    write: (count) => renderWrite({ particles: { count: Math.round(count) } }),
  },
  {
    key: 'nature-wind',
    labelKey: 'brushParams.wind',
    min: 0,
    max: 0.8,
    step: 0.05,
    display: 'fractionPercent',
    shownFor: isNatureFlow,
    read: (render) => render.particles?.wind ?? 0,
    write: (wind) => renderWrite({ particles: { wind } }),
  },
  {
    key: 'nature-height',
    labelKey: 'brushParams.height',
    min: 2,
    max: 40,
    step: 1,
    display: 'value',
    shownFor: isNatureFlow,
    read: (render) => render.particles?.rise ?? 1,
    write: (rise) => renderWrite({ particles: { rise } }),
  },
  {
    key: 'particles-trail',
    labelKey: 'brushParams.trail',
    min: 0.1,
    max: 1,
    step: 0.05,
    display: 'fractionPercent',
    shownFor: (brush) => brush.render.particles !== undefined && !isNatureFlow(brush),
    read: (render) => render.particles?.trail ?? 0,
    write: (trail) => renderWrite({ particles: { trail } }),
  },
  {
    key: 'parallel-spacing',
    labelKey: 'brushParams.spacing',
    min: 1,
    max: 40,
    step: 1,
    display: 'px',
    shownFor: (brush) => brush.render.parallel !== undefined,
    read: (render) => render.parallel?.spacing ?? 0,
    write: (spacing) => renderWrite({ parallel: { spacing } }),
  },
  {
    key: 'echo-offset',
    labelKey: 'brushParams.offset',
    min: 1,
    max: 12,
    step: 0.5,
    display: 'px',
    shownFor: (brush) => brush.render.echo !== undefined,
    read: (render) => render.echo?.offset ?? 0,
    write: (offset) => renderWrite({ echo: { offset } }),
  },
  {
    key: 'stabilization',
    labelKey: 'brushParams.stabilization',
    min: 0,
    max: 100,
    step: 1,
    display: 'percent',
    shownFor: always,
    read: (render) => stabilizationToPercent(render.stabilization ?? 0),
    write: (percent) => renderWrite({ stabilization: stabilizationFromPercent(percent) }),
  },
  {
    key: 'width-multiplier',
    labelKey: 'brushParams.thickness',
    min: 0.2,
    max: 4,
    step: 0.1,
    display: 'multiplier',
    shownFor: always,
    read: (render) => render.widthMultiplier ?? 1,
    write: (widthMultiplier) => renderWrite({ widthMultiplier }),
  },
];

/** The sliders a brush offers, in display order. */
export function getSlidersForBrush(brush: BrushDefinition): BrushSlider[] {
  return SLIDERS.filter((slider) => slider.shownFor(brush));
}

/** The slider's current value: the saved adjustment when there is one, else the brush's value. */
export function sliderValue(
  slider: BrushSlider,
  brush: BrushDefinition,
  renderOverrides?: BrushRenderOverrides,
  animationOverrides?: Partial<BrushAnimation>,
): number {
  const render = applyBrushOverrides(brush.render, renderOverrides);
  return slider.read(render, { ...brush.animation, ...animationOverrides });
}

const oneDecimal = (value: number): string => String(Math.round(value * 10) / 10);

export function formatSliderValue(slider: BrushSlider, value: number): string {
  switch (slider.display) {
    case 'value':
      return oneDecimal(value);
    case 'fractionPercent':
      return `${Math.round(value * 100)}%`;
    case 'percent':
      return `${Math.round(value)}%`;
    case 'times':
      return `× ${oneDecimal(value)}`;
    case 'px':
      return `${oneDecimal(value)} px`;
    case 'multiplier':
      return `${value.toFixed(1)}x`;
  }
}
