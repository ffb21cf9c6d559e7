// What the canvas screen gives its panels: the state they read and the handlers they call. The
// panels never talk to the engine themselves (brush previews go through `requestBrushPreview`),
// so the screen stays the one owner of the drawing's state and of the commands it sends.
import type { BrushAnimation, BrushRenderOverrides } from '../canvas/brushes';

export type BlendMode =
  | 'normal'
  | 'multiply'
  | 'darken'
  | 'colorBurn'
  | 'linearBurn'
  | 'darkerColor'
  | 'lighten'
  | 'screen'
  | 'colorDodge'
  | 'add'
  | 'lighterColor'
  | 'overlay'
  | 'softLight'
  | 'hardLight'
  | 'vividLight'
  | 'linearLight'
  | 'pinLight'
  | 'hardMix'
  | 'difference'
  | 'exclusion'
  | 'subtract'
  | 'divide'
  | 'hue'
  | 'saturation'
  | 'color'
  | 'luminosity';

/** A layer as the engine reports it in `LayersChanged` (engine order: bottom first). */
export interface LayerEntry {
  id: string;
  name: string;
  visible: boolean;
  opacity: number;
  blendMode: BlendMode;
  locked: boolean;
  strokeCount: number;
  imageCount: number;
  pointCount: number;
  effect?: string;
  animStrength: number;
  animSpeed: number;
}

export type LoopMode = 'loop' | 'pingPong' | 'oneShot';

/** Frame-by-frame mode: each layer is a frame. */
export interface AnimationState {
  enabled: boolean;
  playing: boolean;
  fps: number;
  onionFrames: number;
  onionOpacity: number;
  colorTint: boolean;
  loopMode: LoopMode;
}

export type DrawGuide = 'none' | 'grid' | 'dot';
export type SymmetryMode = 'none' | 'vertical' | 'horizontal' | 'quadrant' | 'radial';

export interface Symmetry {
  mode: SymmetryMode;
  branches: number;
  rotational: boolean;
}

export interface CanvasSettings {
  drawGuide: DrawGuide;
  symmetry: Symmetry;
  pressureSensitivity: number;
  pencilOnly: boolean;
  doubleTapUndo: boolean;
  tripleTapRedo: boolean;
  rotateCanvas: boolean;
  pauseAnimations: boolean;
}

export interface Background {
  color: string;
  enabled: boolean;
}

export type SelectionTool = 'none' | 'transform' | 'distort';

/** The saved adjustments of one brush. */
export interface BrushOverrides {
  render?: BrushRenderOverrides;
  animation?: Partial<BrushAnimation>;
}

export interface BrushPreviewRequest {
  brushId: string;
  width: number;
  height: number;
  strokeWidth: number;
  color: string;
  frames: number;
  fps: number;
}

/** What the panels read. */
export interface PanelState {
  color: string;
  colorHistory: readonly string[];
  size: number;
  opacity: number;
  brushId: string;
  brushOverrides: BrushOverrides;
  brushAnimation: BrushAnimation;
  recentBrushes: readonly string[];
  eraser: boolean;
  eraserHardness: number;
  background: Background;
  settings: CanvasSettings;
  layers: readonly LayerEntry[];
  activeLayerId: string;
  /** PNG data URLs by layer id. */
  layerThumbnails: Readonly<Record<string, string>>;
  maxLayers: number;
  animation: AnimationState;
  playhead: number | null;
  hasSelection: boolean;
  hasClipboard: boolean;
  selectionTool: SelectionTool;
  importingImage: boolean;
  /** Less than 3 GiB reported: brush previews use one frame. */
  lowMemoryPreviews: boolean;
}

/** What the panels call. Layer indices are in engine order (0 = bottom). */
export interface PanelHandlers {
  selectColor(color: string): void;
  selectWidth(size: number): void;
  selectOpacity(opacity: number): void;
  selectBrush(brushId: string): void;
  selectEraser(): void;
  changeBrushRenderOverrides(patch: BrushRenderOverrides): void;
  changeAnimationOverrides(patch: Partial<BrushAnimation>): void;
  setEraserHardness(hardness: number): void;
  addLayer(): void;
  deleteLayer(id: string): void;
  setActiveLayer(id: string): void;
  reorderLayer(from: number, to: number): void;
  setLayerVisibility(id: string, visible: boolean): void;
  setLayerOpacity(id: string, opacity: number): void;
  setLayerBlendMode(id: string, mode: BlendMode): void;
  renameLayer(id: string, name: string): void;
  duplicateLayer(id: string): void;
  mergeLayerDown(id: string): void;
  setLayerLocked(id: string, locked: boolean): void;
  setLayerAnimation(id: string, strength: number, speed: number): void;
  setBackground(background: Background): void;
  changeSettings(settings: CanvasSettings): void;
  /** Sends the whole state; turning the mode off also stops playback. */
  changeAnimation(animation: AnimationState): void;
  importImage(base64: string, width: number, height: number, uri: string): void;
  copySelection(): void;
  cutSelection(): void;
  pasteClipboard(): void;
  chooseSelectionTool(tool: Exclude<SelectionTool, 'none'>): void;
  clearSelection(): void;
  deleteSelection(): void;
  showToast(text: string, id?: string): void;
  /**
   * Frames as base64 PNGs; rejects with "superseded", "brush preview timed out", or "brush
   * previews unavailable" on an engine that has no previews.
   */
  requestBrushPreview(request: BrushPreviewRequest): Promise<string[]>;
}

/** Every handler the panels call; the type makes the list complete. */
const PANEL_HANDLER_NAMES: Readonly<Record<keyof PanelHandlers, true>> = {
  selectColor: true,
  selectWidth: true,
  selectOpacity: true,
  selectBrush: true,
  selectEraser: true,
  changeBrushRenderOverrides: true,
  changeAnimationOverrides: true,
  setEraserHardness: true,
  addLayer: true,
  deleteLayer: true,
  setActiveLayer: true,
  reorderLayer: true,
  setLayerVisibility: true,
  setLayerOpacity: true,
  setLayerBlendMode: true,
  renameLayer: true,
  duplicateLayer: true,
  mergeLayerDown: true,
  setLayerLocked: true,
  setLayerAnimation: true,
  setBackground: true,
  changeSettings: true,
  changeAnimation: true,
  importImage: true,
  copySelection: true,
  cutSelection: true,
  pasteClipboard: true,
  chooseSelectionTool: true,
  clearSelection: true,
  deleteSelection: true,
  showToast: true,
  requestBrushPreview: true,
};

/** The handlers of `source` bound to it, so a panel may pass one on as a callback. */
export function bindPanelHandlers(source: PanelHandlers): PanelHandlers {
  const bound: Record<string, unknown> = {};
  for (const name of Object.keys(PANEL_HANDLER_NAMES) as (keyof PanelHandlers)[]) {
    const method = source[name] as (...args: never[]) => unknown;
    bound[name] = method.bind(source);
  }
  return bound as unknown as PanelHandlers;
}
