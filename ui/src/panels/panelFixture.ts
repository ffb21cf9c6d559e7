// A canvas screen's panel state and recording handlers, for the panels' component tests.
import { vi, type Mock } from 'vitest';
import type { LayerEntry, PanelHandlers, PanelState } from './contract';

export function layer(id: string, patch: Partial<LayerEntry> = {}): LayerEntry {
  return {
    id,
    name: id,
    visible: true,
    opacity: 1,
    blendMode: 'normal',
    locked: false,
    strokeCount: 0,
    imageCount: 0,
    pointCount: 0,
    animStrength: 1,
    animSpeed: 1,
    ...patch,
  };
}

export function panelState(patch: Partial<PanelState> = {}): PanelState {
  return {
    color: '#FF3B30',
    colorHistory: [],
    size: 6,
    opacity: 1,
    brushId: 'monoline',
    brushOverrides: {},
    brushAnimation: { amplitude: 3, speed: 2, frequency: 0.3, wavelength: 1 },
    recentBrushes: [],
    eraser: false,
    eraserHardness: 0.5,
    background: { color: '#FFFFFF', enabled: true },
    settings: {
      drawGuide: 'none',
      symmetry: { mode: 'none', branches: 4, rotational: false },
      pressureSensitivity: 0.5,
      pencilOnly: false,
      doubleTapUndo: true,
      tripleTapRedo: true,
      rotateCanvas: true,
      pauseAnimations: false,
    },
    layers: [layer('bottom'), layer('middle'), layer('top')],
    activeLayerId: 'top',
    layerThumbnails: {},
    maxLayers: 50,
    animation: { enabled: false, playing: false, fps: 12, onionFrames: 1, onionOpacity: 0.3, colorTint: true, loopMode: 'loop' },
    playhead: null,
    hasSelection: false,
    hasClipboard: false,
    selectionTool: 'none',
    importingImage: false,
    lowMemoryPreviews: false,
    ...patch,
  };
}

export type RecordingHandlers = { [K in keyof PanelHandlers]: Mock<PanelHandlers[K]> };

export function recordingHandlers(): RecordingHandlers {
  const names: (keyof PanelHandlers)[] = [
    'selectColor', 'selectWidth', 'selectOpacity', 'selectBrush', 'selectEraser', 'changeBrushRenderOverrides',
    'changeAnimationOverrides', 'setEraserHardness', 'addLayer', 'deleteLayer', 'setActiveLayer', 'reorderLayer',
    'setLayerVisibility', 'setLayerOpacity', 'setLayerBlendMode', 'renameLayer', 'duplicateLayer', 'mergeLayerDown',
    'setLayerLocked', 'setLayerAnimation', 'setBackground', 'changeSettings', 'changeAnimation', 'importImage',
    'copySelection', 'cutSelection', 'pasteClipboard', 'chooseSelectionTool', 'clearSelection', 'deleteSelection',
    'showToast', 'requestBrushPreview',
  ];
  const handlers = Object.fromEntries(names.map((name) => [name, vi.fn()])) as unknown as RecordingHandlers;
  handlers.requestBrushPreview.mockImplementation(() => new Promise<string[]>(() => undefined));
  return handlers;
}
