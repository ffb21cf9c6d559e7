// Brush settings as the engine reads them: `BrushRender` is sent with `SetBrushRender` and copied
// into every committed stroke. Every field is optional on the wire; the engine fills defaults for
// the three base fields and treats an absent group as "feature off".

export type StrokeCap = 'round' | 'square' | 'butt';
export type TipShape = 'round' | 'squircle';
export type GrainMode = 'soft' | 'threshold' | 'contrast';
export type TipTexture =
  | 'pencil'
  | 'sticky'
  | 'watercolor'
  | 'bristle'
  | 'flat'
  | 'splatter'
  | 'rough'
  | 'blob';
export type GrainTexture =
  | 'paper'
  | 'canvas'
  | 'noise'
  | 'blotch'
  | 'speckle'
  | 'fibers'
  | 'halftone'
  | 'bayer';
export type RenderBlendMode = 'normal' | 'multiply' | 'screen' | 'add';
export type ParticleMode = 'twinkle' | 'rise' | 'rain' | 'grass' | 'snow' | 'lightning' | 'butterflies';
export type AnimationStyle =
  | 'sine'
  | 'boil'
  | 'travel'
  | 'shake'
  | 'drift'
  | 'step'
  | 'breathe'
  | 'scribble';

export interface BrushRenderLayer {
  widthMultiplier: number;
  opacityMultiplier: number;
  blur?: number;
}

export interface DiscreteEffect {
  deviation: number;
  segLength: number;
}

export interface ShapeMorph {
  frames: number;
  amplitude: number;
  period: number;
  internalFps?: number;
}

export interface OpacityBreathing {
  amplitude: number;
  period: number;
}

export interface ShaggyLines {
  count: number;
  spread: number;
  jitterAmplitude: number;
  jitterSpeed: number;
  jitterFrequency: number;
}

/** `count` defaults to 3 in the engine. */
export interface ParallelStrokes {
  count?: number;
  spacing: number;
}

/** `count` defaults to 3 in the engine. */
export interface FrameEcho {
  count?: number;
  offset: number;
}

export interface TextureGrain {
  scale: number;
  strength: number;
}

export type CanvasTexture = TextureGrain;

export interface CoverageProfile {
  min: number;
  max: number;
  curve?: number;
  taperIn?: number;
}

export interface PixelDust {
  density: number;
  core: number;
  big?: number;
  light?: number;
  sparkleRate?: number;
}

export interface Pixelate {
  cellRatio: number;
  glitch?: number;
  glitchRate?: number;
  dust?: PixelDust;
}

export type RgbBytes = [number, number, number];

export interface BlendMix {
  pickup: number;
  wet?: number;
  lanes?: number;
  /** Filled by the engine at commit. */
  colors?: RgbBytes[];
}

export interface Particles {
  mode?: ParticleMode;
  density: number;
  spread: number;
  size: number;
  sizeJitter?: number;
  lifetime: number;
  twinkle?: number;
  rise?: number;
  sway?: number;
  glow?: number;
  speed?: number;
  trail?: number;
  count?: number;
  floor?: number;
  wind?: number;
}

export interface StampImageAnimated {
  drift: number;
  speed: number;
  frequency: number;
}

export interface StampImage {
  id: string;
  subStrokes: number;
  perpSpread: number;
  subStrokeOpacity: number;
  fadeInFraction: number;
  fadeOutFraction: number;
  grain?: TextureGrain;
  animated?: StampImageAnimated;
}

export type PressureCurve = [number, number][];

export interface BrushRender {
  strokeCap?: StrokeCap;
  widthMultiplier?: number;
  opacityMultiplier?: number;
  dash?: number[];
  blur?: number;
  discrete?: DiscreteEffect;
  layers?: BrushRenderLayer[];
  spacing?: number;
  scatter?: number;
  angleJitter?: number;
  sizeJitter?: number;
  bristles?: number;
  shapeMorph?: ShapeMorph;
  opacityBreathing?: OpacityBreathing;
  shaggyLines?: ShaggyLines;
  parallel?: ParallelStrokes;
  echo?: FrameEcho;
  textureGrain?: TextureGrain;
  stampImage?: StampImage;
  particles?: Particles;
  pixelate?: Pixelate;
  blend?: BlendMix;
  pressureCurve?: PressureCurve;
  coverage?: CoverageProfile;
  tiltSizeBoost?: number;
  tiltCoverageDamp?: number;
  shapeDistort?: number;
  tipShape?: TipShape;
  grainMode?: GrainMode;
  tip?: TipTexture;
  edgeErosion?: number;
  tipAlongStroke?: boolean;
  grain?: GrainTexture;
  grainMoving?: boolean;
  thinning?: number;
  hardness?: number;
  blendMode?: RenderBlendMode;
  stabilization?: number;
  taperStart?: number;
  taperEnd?: number;
  canvasTexture?: CanvasTexture;
}

/**
 * The user's saved adjustments of one brush, and the patches the sliders write: a group may be
 * given in part (a slider writes one field of it) and is merged into the brush's group.
 */
export type BrushRenderOverrides = {
  [K in keyof BrushRender]?: NonNullable<BrushRender[K]> extends readonly unknown[]
    ? BrushRender[K]
    : NonNullable<BrushRender[K]> extends object
      ? Partial<NonNullable<BrushRender[K]>>
      : BrushRender[K];
};

/** A brush's motion preset (amplitude in px). */
export interface BrushAnimation {
  amplitude: number;
  speed: number;
  frequency: number;
  wavelength: number;
  style?: AnimationStyle;
}

export interface BrushDefinition {
  id: string;
  /** Display text; not translated. */
  name: string;
  animation: BrushAnimation;
  render: BrushRender;
}

export type BrushCategoryId =
  | 'favorites'
  | 'scribble'
  | 'pixel'
  | 'pencil'
  | 'feutre'
  | 'marker'
  | 'painting'
  | 'texture'
  | 'particles'
  | 'nature';

export interface BrushCategory {
  id: BrushCategoryId;
  /** Translation key of the category name. */
  labelKey: `brushCategories.${BrushCategoryId}`;
  brushes: readonly BrushDefinition[];
}
