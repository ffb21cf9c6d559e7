import { describe, expect, it } from 'vitest';
import { canvasTooBig, maxLayers } from './layerBudget';
import { importPlacement } from './placement';
import { canvasScreenKey, parseCanvasRoute, routeProjectId } from './route';
import { gestureModeOf, initialScreenState, pushColor, pushRecentBrush, strokeConfigOf } from './screenState';

const GIB = 2 ** 30;

describe('layer budget', () => {
  it.each([
    ['8 GiB, 2048² (small canvas counts four times)', 8 * GIB, 2048, 2048, 53],
    ['8 GiB, 1080×1920 (longer side above 1600)', 8 * GIB, 1080, 1920, 108],
    ['8 GiB, 1600×1600 is still small', 8 * GIB, 1600, 1600, 21],
    ['6 GiB, 1080×1920', 6 * GIB, 1080, 1920, 72],
    ['3 GiB, 1080×1080 counts once below 4 GiB', 3 * GIB, 1080, 1080, 64],
    ['2 GiB, 1080×1080', 2 * GIB, 1080, 1080, 42],
    ['2 GiB, 4096×4096', 2 * GIB, 4096, 4096, 2],
    ['a layer beyond the whole budget still allows one', 2 * GIB, 8000, 8000, 1],
    ['no memory reported: no limit', null, 4096, 4096, Number.POSITIVE_INFINITY],
  ])('%s', (_name, memory, width, height, expected) => {
    expect(maxLayers(width, height, memory)).toBe(expected);
  });

  it('calls a canvas too big below three layers', () => {
    expect(canvasTooBig(4096, 4096, 2 * GIB)).toBe(true);
    expect(canvasTooBig(1080, 1920, 2 * GIB)).toBe(false);
  });
});

describe('image placement', () => {
  it.each([
    ['large image shrinks to 80 % of the width', { width: 2000, height: 1000 }, { x: 108, y: 744, width: 864, height: 432 }],
    ['tall image shrinks to 80 % of the height', { width: 500, height: 4000 }, { x: 444, y: 192, width: 192, height: 1536 }],
    ['small image keeps its size', { width: 100, height: 50 }, { x: 490, y: 935, width: 100, height: 50 }],
  ])('%s', (_name, image, expected) => {
    const box = importPlacement({ width: 1080, height: 1920 }, image);
    for (const [key, value] of Object.entries(expected)) expect(box[key as keyof typeof box]).toBeCloseTo(value, 6);
  });
});

describe('gesture mode', () => {
  const base = { importingImage: false, toolMode: 'draw' as const, hasSelection: false, selectionTool: 'none' as const };
  it.each([
    ['nothing special', base, 'camera'],
    ['placing an image wins over a selection', { ...base, importingImage: true, toolMode: 'lasso' as const, hasSelection: true }, 'image'],
    ['lasso with a selection moves it', { ...base, toolMode: 'lasso' as const, hasSelection: true }, 'selection'],
    ['lasso without a selection', { ...base, toolMode: 'lasso' as const }, 'camera'],
    ['transform tool leaves drags to the camera', { ...base, toolMode: 'lasso' as const, hasSelection: true, selectionTool: 'transform' as const }, 'camera'],
    ['distort tool', { ...base, toolMode: 'lasso' as const, hasSelection: true, selectionTool: 'distort' as const }, 'camera'],
    ['a selection outside lasso mode', { ...base, hasSelection: true }, 'camera'],
  ])('%s', (_name, state, expected) => {
    expect(gestureModeOf(state)).toBe(expected);
  });
});

describe('histories', () => {
  it('keeps seven distinct colours, newest first, whatever the hex case', () => {
    let history: string[] = [];
    for (const color of ['#000001', '#000002', '#000003', '#000004', '#000005', '#000006', '#000007', '#000008']) {
      history = pushColor(history, color);
    }
    expect(history).toEqual(['#000008', '#000007', '#000006', '#000005', '#000004', '#000003', '#000002']);
    expect(pushColor(['#abcdef', '#000000'], '#ABCDEF')).toEqual(['#ABCDEF', '#000000']);
  });

  it('keeps eight recent brushes and moves a repeated one to the front', () => {
    const recent = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
    expect(pushRecentBrush(recent, 'i')).toEqual(['i', 'a', 'b', 'c', 'd', 'e', 'f', 'g']);
    expect(pushRecentBrush(recent, 'e')).toEqual(['e', 'a', 'b', 'c', 'd', 'f', 'g', 'h']);
  });
});

describe('route and initial state', () => {
  const context = { now: 1000, newProjectId: 'fresh', pencilOnly: false, rotateCanvas: true };

  it.each([
    ['?id=p&_k=2', 'p'],
    ['?_k=2', '2'],
    ['', 'new'],
  ])('keys %j by %s', (search, key) => {
    expect(canvasScreenKey(parseCanvasRoute(new URLSearchParams(search)))).toBe(key);
  });

  it.each([
    ['w=800&h=600', 800, 600],
    ['w=abc&h=-5', 1080, 1920],
    ['w=0&h=12px', 1080, 1920],
    ['', 1080, 1920],
  ])('reads the size from %j', (search, width, height) => {
    const route = parseCanvasRoute(new URLSearchParams(search));
    expect([route.width, route.height]).toEqual([width, height]);
  });

  it.each([
    ['0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f', '0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f'],
    ['0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F', '0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F'],
    ['../../kv', undefined],
    ['0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f/../x', undefined],
    ['project', undefined],
  ])('opens project %j as %j', (id, expected) => {
    const logs: string[] = [];
    expect(routeProjectId(parseCanvasRoute(new URLSearchParams({ id })), (text) => logs.push(text))).toBe(expected);
    expect(logs).toHaveLength(expected === undefined ? 1 : 0);
  });

  it('starts with the documented values', () => {
    const state = initialScreenState(parseCanvasRoute(new URLSearchParams('')), context);
    expect(state).toMatchObject({
      projectId: 'fresh',
      existingProject: false,
      title: 'Untitled',
      createdAt: 1000,
      canvasWidth: 1080,
      canvasHeight: 1920,
      color: '#000000',
      size: 6.8,
      opacity: 1,
      colorHistory: [],
      brushId: 'trio',
      brushOverrides: { render: { parallel: { spacing: 2 }, widthMultiplier: 1.1 }, animation: { speed: 3.3, amplitude: 3.5 } },
      recentBrushes: [],
      eraser: false,
      eraserHardness: 1,
      background: { color: '#E8E4DF', enabled: true },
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
      layers: [{ id: 'layer-0', name: 'Calque 1', visible: true, opacity: 1, strokeCount: 0 }],
      activeLayerId: 'layer-0',
      canUndo: false,
      canRedo: false,
      toolMode: 'draw',
      hasSelection: false,
      hasClipboard: false,
      selectionTool: 'none',
      importingImage: false,
      animation: { enabled: false, playing: false, fps: 12, onionFrames: 1, onionOpacity: 0.45, colorTint: true, loopMode: 'loop' },
      playhead: null,
      panelsHidden: false,
      dirty: false,
      hasContent: false,
      ready: false,
    });
  });

  it.each([
    ['a known brush', 'brush=monoline&nobg=1', 'monoline', {}, false],
    ['an unknown brush falls back to the default', 'brush=nope', 'trio', undefined, true],
  ])('with %s', (_name, search, brushId, overrides, background) => {
    const state = initialScreenState(parseCanvasRoute(new URLSearchParams(search)), context);
    expect(state.brushId).toBe(brushId);
    if (overrides) expect(state.brushOverrides).toEqual(overrides);
    expect(state.background.enabled).toBe(background);
  });

  it.each([
    ['share=1', 'export'],
    ['share=1702000000000', 'export'],
    ['id=x', null],
  ])('route %s opens the panel %s', (search, panel) => {
    expect(initialScreenState(parseCanvasRoute(new URLSearchParams(search)), context).openPanel).toBe(panel);
  });

  it('gives the eraser twice the stroke width', () => {
    const state = { color: '#112233', size: 7, opacity: 0.5, brushId: 'trio' };
    expect(strokeConfigOf({ ...state, eraser: true })).toEqual({ ...state, strokeWidth: 14, isEraser: true, size: undefined });
    expect(strokeConfigOf({ ...state, eraser: false }).strokeWidth).toBe(7);
  });
});
