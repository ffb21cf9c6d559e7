// The canvas screen's state: its initial values and the small pure rules around it.
import {
  findBrush,
  stabilizationFromPercent,
  type BrushAnimation,
} from './brushes';
import type { GestureMode } from '../engine/canvasInput';
import type { StrokeConfig } from '../engine/engineClient';
import type {
  AnimationState,
  Background,
  BrushOverrides,
  CanvasSettings,
  LayerEntry,
  PanelState,
  SelectionTool,
  Symmetry,
  DrawGuide,
} from '../panels/contract';
import type { CanvasRoute } from './route';
import { UNTITLED } from '../library/projectMeta';

export const DEFAULT_BRUSH_ID = 'trio';
export const DEFAULT_COLOR = '#000000';
export const DEFAULT_SIZE = 6.8;
export const BACKGROUND_COLOR = '#E8E4DF';
export const TRANSPARENT = '#00000000';
export const COLOR_HISTORY_LIMIT = 7;
export const RECENT_BRUSHES_LIMIT = 8;
export const FIRST_LAYER_ID = 'layer-0';
export const FIRST_LAYER_NAME = 'Calque 1';
export const OPACITY_MIN = 0.05;

export const FALLBACK_ANIMATION: BrushAnimation = { amplitude: 3, speed: 2, frequency: 0.3, wavelength: 1 };

/** The default brush starts with the look it is known by. */
const DEFAULT_BRUSH_OVERRIDES: BrushOverrides = {
  render: { parallel: { spacing: 2 }, stabilization: stabilizationFromPercent(42), widthMultiplier: 1.1 },
  animation: { speed: 3.3, amplitude: 3.5 },
};

export const INITIAL_ANIMATION: AnimationState = {
  enabled: false,
  playing: false,
  fps: 12,
  onionFrames: 1,
  onionOpacity: 0.45,
  colorTint: true,
  loopMode: 'loop',
};

export type ToolMode = 'draw' | 'lasso' | 'fill' | 'pick';

/** The popover or panel a tool of the left dock opened. */
export type OpenPanel = 'animation' | 'importImage' | 'settings' | 'export' | null;

/** The brushes card's tab: the picker or the current brush's settings. */
export type BrushesTab = 'brushes' | 'settings';

export interface Loupe {
  x: number;
  y: number;
  color: string;
  previous: string;
}

export interface Toast {
  /** Tells two showings apart, so the same text shown again restarts. */
  serial: number;
  id?: string;
  text: string;
}

/** The drawing guide, symmetry and pressure as last saved or loaded. */
export interface SavedSettings {
  drawGuide: DrawGuide;
  symmetry: Symmetry;
  pressureSensitivity: number;
}

export interface ScreenState {
  projectId: string;
  /** The project came from the route and has a file (or will have one) under its id. */
  existingProject: boolean;
  title: string;
  createdAt: number;
  canvasWidth: number;
  canvasHeight: number;
  color: string;
  colorHistory: readonly string[];
  size: number;
  opacity: number;
  brushId: string;
  brushOverrides: BrushOverrides;
  brushAnimation: BrushAnimation;
  recentBrushes: readonly string[];
  savedBrushSettings: Readonly<Record<string, BrushOverrides>>;
  eraser: boolean;
  eraserHardness: number;
  background: Background;
  settings: CanvasSettings;
  savedSettings: SavedSettings;
  layers: readonly LayerEntry[];
  activeLayerId: string;
  canUndo: boolean;
  canRedo: boolean;
  toolMode: ToolMode;
  hasSelection: boolean;
  hasClipboard: boolean;
  selectionTool: SelectionTool;
  importingImage: boolean;
  layerThumbnails: Readonly<Record<string, string>>;
  animation: AnimationState;
  playhead: number | null;
  panelsHidden: boolean;
  dockCollapsed: boolean;
  dirty: boolean;
  hasContent: boolean;
  ready: boolean;
  loupe: Loupe | null;
  hiddenLayerId: string | null;
  shortcutsOpen: boolean;
  colorCardOpen: boolean;
  openPanel: OpenPanel;
  brushesTab: BrushesTab;
  toasts: readonly Toast[];
}

export interface InitialContext {
  now: number;
  newProjectId: string;
  /** The route's id, when it may name a project file. */
  projectId?: string;
  pencilOnly: boolean;
  rotateCanvas: boolean;
}

export function brushAnimationOf(brushId: string): BrushAnimation {
  return findBrush(brushId)?.animation ?? FALLBACK_ANIMATION;
}

export function initialScreenState(route: CanvasRoute, context: InitialContext): ScreenState {
  const brushId = route.brush !== undefined && findBrush(route.brush) ? route.brush : DEFAULT_BRUSH_ID;
  const settings: CanvasSettings = {
    drawGuide: 'none',
    symmetry: { mode: 'none', branches: 4, rotational: false },
    pressureSensitivity: 0.5,
    pencilOnly: context.pencilOnly,
    doubleTapUndo: true,
    tripleTapRedo: true,
    rotateCanvas: context.rotateCanvas,
    pauseAnimations: false,
  };
  return {
    projectId: context.projectId ?? context.newProjectId,
    existingProject: context.projectId !== undefined,
    title: UNTITLED,
    createdAt: context.now,
    canvasWidth: route.width,
    canvasHeight: route.height,
    color: DEFAULT_COLOR,
    colorHistory: [],
    size: DEFAULT_SIZE,
    opacity: 1,
    brushId,
    brushOverrides: brushId === DEFAULT_BRUSH_ID ? DEFAULT_BRUSH_OVERRIDES : {},
    brushAnimation: brushAnimationOf(brushId),
    recentBrushes: [],
    savedBrushSettings: {},
    eraser: false,
    eraserHardness: 1,
    background: { color: BACKGROUND_COLOR, enabled: !route.noBackground },
    settings,
    savedSettings: {
      drawGuide: settings.drawGuide,
      symmetry: settings.symmetry,
      pressureSensitivity: settings.pressureSensitivity,
    },
    layers: [
      {
        id: FIRST_LAYER_ID,
        name: FIRST_LAYER_NAME,
        visible: true,
        opacity: 1,
        blendMode: 'normal',
        locked: false,
        strokeCount: 0,
        imageCount: 0,
        pointCount: 0,
        animStrength: 1,
        animSpeed: 1,
      },
    ],
    activeLayerId: FIRST_LAYER_ID,
    canUndo: false,
    canRedo: false,
    toolMode: 'draw',
    hasSelection: false,
    hasClipboard: false,
    selectionTool: 'none',
    importingImage: false,
    layerThumbnails: {},
    animation: INITIAL_ANIMATION,
    playhead: null,
    panelsHidden: false,
    dockCollapsed: false,
    dirty: false,
    hasContent: false,
    ready: false,
    loupe: null,
    hiddenLayerId: null,
    shortcutsOpen: false,
    colorCardOpen: true,
    // The route's `share` opens the export tool at once.
    openPanel: route.share ? 'export' : null,
    brushesTab: 'brushes',
    toasts: [],
  };
}

/** Newest first, each colour once (hex case does not make two colours), at most seven. */
export function pushColor(history: readonly string[], color: string): string[] {
  const same = color.toUpperCase();
  return [color, ...history.filter((entry) => entry.toUpperCase() !== same)].slice(0, COLOR_HISTORY_LIMIT);
}

export function pushRecentBrush(recent: readonly string[], brushId: string): string[] {
  return [brushId, ...recent.filter((entry) => entry !== brushId)].slice(0, RECENT_BRUSHES_LIMIT);
}

/** How the canvas reads a drag: placing an image, moving a selection, or the camera. */
export function gestureModeOf(
  state: Pick<ScreenState, 'importingImage' | 'toolMode' | 'hasSelection' | 'selectionTool'>,
): GestureMode {
  if (state.importingImage) return 'image';
  if (state.toolMode === 'lasso' && state.hasSelection && state.selectionTool === 'none') return 'selection';
  return 'camera';
}

/** The tool the cursor shows. */
export function workspaceToolOf(state: Pick<ScreenState, 'toolMode' | 'eraser'>): string {
  if (state.toolMode === 'lasso') return 'lasso';
  if (state.toolMode === 'pick') return 'eyedropper';
  if (state.toolMode === 'fill') return 'fill';
  return state.eraser ? 'eraser' : 'brush';
}

export function strokeConfigOf(state: Pick<ScreenState, 'color' | 'size' | 'opacity' | 'brushId' | 'eraser'>): StrokeConfig {
  return {
    color: state.color,
    strokeWidth: state.eraser ? state.size * 2 : state.size,
    opacity: state.opacity,
    brushId: state.brushId,
    isEraser: state.eraser,
  };
}

export function animationParamsOf(state: Pick<ScreenState, 'brushAnimation' | 'brushOverrides'>): BrushAnimation {
  return { ...state.brushAnimation, ...state.brushOverrides.animation };
}

export function sameSymmetry(a: Symmetry, b: Symmetry): boolean {
  return a.mode === b.mode && a.branches === b.branches && a.rotational === b.rotational;
}

/** Whether a settings change moves away from what the project file holds. */
export function settingsDifferFromSaved(settings: CanvasSettings, saved: SavedSettings): boolean {
  return (
    settings.drawGuide !== saved.drawGuide ||
    !sameSymmetry(settings.symmetry, saved.symmetry) ||
    settings.pressureSensitivity !== saved.pressureSensitivity
  );
}

/** Whether an animation change touches what the project file keeps (playing is not kept). */
export function storedAnimationDiffers(a: AnimationState, b: AnimationState): boolean {
  return (
    a.enabled !== b.enabled ||
    a.fps !== b.fps ||
    a.onionFrames !== b.onionFrames ||
    a.onionOpacity !== b.onionOpacity ||
    a.colorTint !== b.colorTint ||
    a.loopMode !== b.loopMode
  );
}

/** What the panels read of the screen's state. */
export function panelStateOf(state: ScreenState, maxLayers: number, lowMemoryPreviews: boolean): PanelState {
  return {
    color: state.color,
    colorHistory: state.colorHistory,
    size: state.size,
    opacity: state.opacity,
    brushId: state.brushId,
    brushOverrides: state.brushOverrides,
    brushAnimation: state.brushAnimation,
    recentBrushes: state.recentBrushes,
    eraser: state.eraser,
    eraserHardness: state.eraserHardness,
    background: state.background,
    settings: state.settings,
    layers: state.layers,
    activeLayerId: state.activeLayerId,
    layerThumbnails: state.layerThumbnails,
    maxLayers,
    animation: state.animation,
    playhead: state.playhead,
    hasSelection: state.hasSelection,
    hasClipboard: state.hasClipboard,
    selectionTool: state.selectionTool,
    importingImage: state.importingImage,
    lowMemoryPreviews,
  };
}
