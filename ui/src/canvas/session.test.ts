import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EngineEvent } from '../engine/engineClient';
import { workspaceShortcutFor, type KeyInput } from '../engine/shortcuts';
import type { ProjectEntry } from '../library/projectMeta';
import type { ProjectLibrary } from '../library/projects';
import type { AnimationState, LayerEntry } from '../panels/contract';
import { parseCanvasRoute } from './route';
import { initialScreenState } from './screenState';
import { CanvasSession, type Command } from './session';
import { workspaceKeyShortcut } from './workspaceKeys';

const GIB = 2 ** 30;
const PROJECT = '0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f';
const PATH = `/docs/projects/${PROJECT}.scrivfile`;

interface Fixture {
  session: CanvasSession;
  sent: Command[];
  logs: string[];
  index: Map<string, ProjectEntry>;
  thumbnails: Map<string, string>;
  lastFrames: { id: string; frames: readonly string[] }[];
  transition: string[];
  saveCalls: { allowEmpty: boolean; meta: string }[];
  engine: { assigned: string | null; saveResult: number };
  stored: [string, boolean][];
  /** Delivers a batch to whoever watches the engine's batches outside the view (none before mount). */
  observed(events: EngineEvent[]): void;
  types(): string[];
  clear(): void;
}

function fixture(
  options: { search?: string; fileExists?: boolean; memory?: number | null; build?: string } = {},
): Fixture {
  const sent: Command[] = [];
  const logs: string[] = [];
  const index = new Map<string, ProjectEntry>();
  const thumbnails = new Map<string, string>();
  const lastFrames: { id: string; frames: readonly string[] }[] = [];
  const transition: string[] = [];
  const saveCalls: { allowEmpty: boolean; meta: string }[] = [];
  const engine = { assigned: null as string | null, saveResult: 1 };
  const stored: [string, boolean][] = [];
  const observers = new Set<(events: EngineEvent[]) => void>();
  const library: ProjectLibrary = {
    projectFilePath: (id) => `/docs/projects/${id}.scrivfile`,
    projectFileExists: () => options.fileExists ?? true,
    ensureProjectsFolder: () => undefined,
    findProjectMeta: (id) => index.get(id),
    upsertProjectIndex: (entry) => index.set(entry.id, entry),
    saveProjectThumbnail: (id, base64) => thumbnails.set(id, base64),
    getProjectThumbnail: (id) => thumbnails.get(id),
    saveLastDrawingFrames: (id, frames) => lastFrames.push({ id, frames }),
  };
  const route = parseCanvasRoute(new URLSearchParams(options.search ?? ''));
  const state = initialScreenState(route, {
    now: 1000,
    newProjectId: PROJECT,
    ...(route.id ? { projectId: route.id } : {}),
    pencilOnly: false,
    rotateCanvas: true,
  });
  const session = new CanvasSession(
    state,
    {
      engine: {
        send: (command) => sent.push(command),
        setStrokeConfig: () => undefined,
        saveProjectFile: (_path, meta, _id, allowEmpty) => {
          saveCalls.push({ allowEmpty, meta });
          return Promise.resolve(engine.saveResult);
        },
        assignedProjectId: () => engine.assigned,
        assignProject: (id) => {
          engine.assigned = id;
        },
        observeEvents: (observer) => {
          observers.add(observer);
          return () => observers.delete(observer);
        },
      },
      library,
      memoryBytes: options.memory === undefined ? 8 * GIB : options.memory,
      engineBuild: options.build ?? 'engine-2026-11-04h',
      log: (text) => logs.push(text),
      translate: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
      viewSize: () => ({ width: 900, height: 600 }),
      transition: {
        loadingStarted: () => transition.push('loading'),
        canvasReady: () => transition.push('ready'),
        release: () => transition.push('release'),
      },
      storeSetting: (key, value) => stored.push([key, value]),
      now: () => Date.now(),
      randomId: () => 'image-1',
    },
    { startFrames: route.frames },
  );
  return {
    session,
    sent,
    logs,
    index,
    thumbnails,
    lastFrames,
    transition,
    saveCalls,
    engine,
    stored,
    observed: (events) => {
      for (const observer of [...observers]) observer(events);
    },
    types: () => sent.map((command) => command.type),
    clear: () => {
      sent.length = 0;
    },
  };
}

const ofType = (f: Fixture, type: string) => f.sent.filter((command) => command.type === type);
const undoRedo = (canUndo = true): EngineEvent => ({ type: 'UndoRedoChanged', can_undo: canUndo, can_redo: false });

function layer(id: string, extra: Partial<LayerEntry> = {}): LayerEntry {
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
    ...extra,
  };
}

const layersChanged = (layers: LayerEntry[], active: string): EngineEvent => ({
  type: 'LayersChanged',
  layers_json: JSON.stringify(layers),
  active_layer_id: active,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(5000);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('mount', () => {
  it('sends the mount commands, with the layer budget only on engines that know it', () => {
    const current = fixture();
    current.session.mount();
    expect(current.types()).toEqual([
      'SetProjectId',
      'SetMemoryClass',
      'SetWiggleMode',
      'SetBrushRender',
      'SetAnimationParams',
      'SetPerfFlags',
      'SetBackgroundColor',
      'SetLayerBudget',
    ]);
    expect(current.sent[0]).toEqual({ type: 'SetProjectId', id: PROJECT });
    expect(current.sent[1]).toEqual({ type: 'SetMemoryClass', low_memory: false });
    expect(ofType(current, 'SetLayerBudget')).toEqual([{ type: 'SetLayerBudget', bytes: 900_000_000 }]);
    expect(ofType(current, 'SetAnimationParams')[0]).toMatchObject({ speed: 3.3, amplitude: 3.5 });

    const old = fixture({ build: 'engine-2026-10-01a', memory: 3 * GIB });
    old.session.mount();
    expect(old.types()).not.toContain('SetLayerBudget');
    expect(old.sent[1]).toEqual({ type: 'SetMemoryClass', low_memory: true });

    const unknown = fixture({ memory: null });
    unknown.session.mount();
    expect(unknown.types()).not.toContain('SetLayerBudget');
  });

  // The engine's document starts white; without this it would show white under a screen that
  // believes, and offers in its background swatch, another colour.
  it.each([
    ['a new canvas', '', '#E8E4DF'],
    ['a new canvas without background', 'nobg=1', '#00000000'],
    ['an opened project, which its file then replaces', `id=${PROJECT}`, '#E8E4DF'],
  ])('gives the engine the screen background unrecorded at mount: %s', (_name, search, color) => {
    const f = fixture({ search });
    f.session.mount();
    vi.advanceTimersByTime(50);
    expect(ofType(f, 'SetBackgroundColor')).toEqual([{ type: 'SetBackgroundColor', color, record: false }]);
    const background = f.types().indexOf('SetBackgroundColor');
    const load = f.types().indexOf('LoadProjectFromFile');
    expect(load === -1 || load > background).toBe(true);
  });

  it('makes a new canvas ready at once and tells the transition after 80 ms', () => {
    const f = fixture();
    f.session.mount();
    expect(f.session.state.ready).toBe(true);
    vi.advanceTimersByTime(79);
    expect(f.transition).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(f.transition).toEqual(['ready']);
  });

  it('loads an existing project 50 ms after mount and is ready after 4 s at the latest', () => {
    const f = fixture({ search: `id=${PROJECT}` });
    f.session.mount();
    f.clear();
    vi.advanceTimersByTime(49);
    expect(f.sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(f.sent).toEqual([{ type: 'LoadProjectFromFile', path: PATH, view_width: 900, view_height: 600, padding: 32 }]);
    expect(f.transition).toEqual(['loading']);
    expect(f.session.state.ready).toBe(false);
    vi.advanceTimersByTime(3950);
    expect(f.session.state.ready).toBe(true);
  });

  it('opens an empty canvas under the same id when the project file is missing', () => {
    const f = fixture({ search: `id=${PROJECT}`, fileExists: false });
    f.session.mount();
    vi.advanceTimersByTime(50);
    expect(f.types()).not.toContain('LoadProjectFromFile');
    expect(f.logs).toContain(`[ENGINE] project file missing: ${PROJECT}`);
    expect(f.transition).toEqual(['ready']);
  });
});

describe('debounced save and thumbnails', () => {
  it('saves one stroke after 500 ms and renders the thumbnail and last frames after 1.5 s', () => {
    const f = fixture();
    f.session.mount();
    f.clear();
    f.session.handleEvents([undoRedo()]);
    expect(f.session.state.dirty).toBe(true);
    vi.advanceTimersByTime(499);
    expect(f.types()).toEqual([]);
    vi.advanceTimersByTime(1);
    const [save] = ofType(f, 'SaveProjectToFile');
    expect(save).toMatchObject({ path: PATH, allow_empty: false, project_id: PROJECT });
    expect(JSON.parse(String(save?.meta_json))).toMatchObject({ version: 2, id: PROJECT, title: 'Untitled', createdAt: 1000 });
    expect(f.session.state.dirty).toBe(false);
    vi.advanceTimersByTime(999);
    expect(f.types()).not.toContain('RenderProjectThumbnail');
    vi.advanceTimersByTime(1);
    expect(ofType(f, 'RenderProjectThumbnail')).toEqual([{ type: 'RenderProjectThumbnail', max_size: 256 }]);
    vi.advanceTimersByTime(1000);
    expect(ofType(f, 'RenderSharePreview')).toHaveLength(6);
  });

  it('never saves an untouched new canvas', async () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([{ type: 'SceneReady' }]);
    vi.advanceTimersByTime(10_000);
    await f.session.unmount();
    expect(f.types()).not.toContain('SaveProjectToFile');
    expect(f.saveCalls).toEqual([]);
  });

  it('restarts the timer with every change, so a burst saves once', () => {
    const f = fixture();
    f.session.mount();
    for (let i = 0; i < 5; i += 1) {
      f.session.handleEvents([undoRedo()]);
      vi.advanceTimersByTime(300);
    }
    expect(ofType(f, 'SaveProjectToFile')).toHaveLength(0);
    vi.advanceTimersByTime(200);
    expect(ofType(f, 'SaveProjectToFile')).toHaveLength(1);
  });

  it('does not mark an existing project dirty while it is not ready', () => {
    const f = fixture({ search: `id=${PROJECT}` });
    f.session.mount();
    vi.advanceTimersByTime(50);
    f.session.handleEvents([undoRedo(), layersChanged([layer('layer-0')], 'layer-0')]);
    expect(f.session.state.dirty).toBe(false);
    f.session.handleEvents([{ type: 'SceneReady' }, undoRedo()]);
    expect(f.session.state.dirty).toBe(true);
  });

  it('confirms a save: content, size, layer counts, index entry and the log line', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(500);
    f.session.handleEvents([
      {
        type: 'ProjectFileSaved',
        path: PATH,
        written: true,
        stroke_count: 1,
        image_count: 0,
        canvas_width: 1080,
        canvas_height: 1920,
        first_color: '#112233',
        layers: [{ id: 'layer-0', stroke_count: 1, image_count: 0, point_count: 12 }],
      },
    ]);
    const state = f.session.state;
    expect(state.hasContent).toBe(true);
    expect(state.layers[0]).toMatchObject({ strokeCount: 1, pointCount: 12 });
    expect(f.index.get(PROJECT)).toEqual({
      id: PROJECT,
      title: 'Untitled',
      width: 1080,
      height: 1920,
      color: '#112233',
      createdAt: 1000,
      updatedAt: 5500,
    });
    expect(f.logs).toContain(`[SAVE] ${PROJECT} strokes=1 images=0`);
    // With content known, later saves may write an emptied drawing.
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(500);
    expect(ofType(f, 'SaveProjectToFile').at(-1)).toMatchObject({ allow_empty: true });
  });

  it.each([
    ['an error', { written: false, error: 'disk full' }, true],
    ['not written', { written: false }, false],
    ['another project', { path: '/docs/projects/other.scrivfile', written: true, stroke_count: 3 }, false],
  ])('a save confirmation with %s', (_name, fields, dirtyAgain) => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(500);
    f.session.handleEvents([{ type: 'ProjectFileSaved', path: PATH, ...fields }]);
    expect(f.session.state.dirty).toBe(dirtyAgain);
    expect(f.session.state.hasContent).toBe(false);
    expect(f.index.size).toBe(0);
    // A failed save is saved again with the next change, not in a loop on its own.
    f.clear();
    vi.advanceTimersByTime(5000);
    expect(f.types()).not.toContain('SaveProjectToFile');
  });

  it('keeps the last frames only when all six arrive, and abandons them on a failed frame', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(1500 + 1000);
    f.session.handleEvents(Array.from({ length: 6 }, (_, i) => ({ type: 'SharePreviewFrame', base64: `f${i}` })));
    expect(f.lastFrames).toEqual([{ id: PROJECT, frames: ['f0', 'f1', 'f2', 'f3', 'f4', 'f5'] }]);

    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(1500 + 1000);
    f.session.handleEvents([
      { type: 'SharePreviewFrame', base64: 'g0' },
      { type: 'SharePreviewFrame', base64: '' },
      ...Array.from({ length: 4 }, (_, i) => ({ type: 'SharePreviewFrame', base64: `g${i + 2}` })),
    ]);
    expect(f.lastFrames).toHaveLength(1);
  });

  it('holds the last frames back while the export screen plays its preview, and captures them after', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(1500 + 300);
    f.session.setOpenPanel('export');
    f.clear();
    // The preview's answers are not the drawing's last frames.
    f.session.handleEvents(Array.from({ length: 6 }, (_, i) => ({ type: 'SharePreviewFrame', base64: `p${i}` })));
    vi.advanceTimersByTime(3000);
    expect(f.types()).not.toContain('RenderSharePreview');
    expect(f.lastFrames).toEqual([]);

    f.session.setOpenPanel(null);
    vi.advanceTimersByTime(1000);
    expect(f.types().filter((type) => type === 'RenderSharePreview')).toHaveLength(6);
    f.session.handleEvents(Array.from({ length: 6 }, (_, i) => ({ type: 'SharePreviewFrame', base64: `f${i}` })));
    expect(f.lastFrames).toEqual([{ id: PROJECT, frames: ['f0', 'f1', 'f2', 'f3', 'f4', 'f5'] }]);
  });

  it('stops the background previews quietly on an engine that does not have them', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(1500);
    f.session.handleEvents([
      { type: 'Error', message: 'RenderProjectThumbnail is not available in this engine build' },
      { type: 'Error', message: 'RenderSharePreview is not available in this engine build' },
    ]);
    expect(f.session.state.toasts).toEqual([]);
    f.clear();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(3000);
    expect(f.types()).not.toContain('RenderProjectThumbnail');
    expect(f.types()).not.toContain('RenderSharePreview');
    // Another unavailable command is still an error the user hears of.
    f.session.handleEvents([{ type: 'Error', message: 'ExportImage is not available in this engine build' }]);
    expect(f.session.state.toasts).toHaveLength(1);
  });

  it('rejects brush previews at once on an engine without them, and says nothing', async () => {
    const f = fixture();
    f.session.mount();
    const request = { brushId: 'trio', width: 100, height: 40, strokeWidth: 6, color: '#000', frames: 4, fps: 8 };
    const pending = f.session.requestBrushPreview(request);
    f.session.handleEvents([{ type: 'Error', message: 'RenderBrushPreview is not available in this engine build' }]);
    await expect(pending).rejects.toThrow('brush previews unavailable');
    f.clear();
    await expect(f.session.requestBrushPreview(request)).rejects.toThrow('brush previews unavailable');
    expect(f.sent).toEqual([]);
    expect(f.session.state.toasts).toEqual([]);
  });

  it('skips the last frames below 4 GiB', () => {
    const f = fixture({ memory: 3 * GIB });
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(3000);
    expect(f.types()).toContain('RenderProjectThumbnail');
    expect(f.types()).not.toContain('RenderSharePreview');
  });
});

describe('immediate save', () => {
  it('on focus loss cancels the debounced save, saves at once and flushes the pending thumbnail', async () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    await f.session.focusLost();
    expect(f.saveCalls).toHaveLength(1);
    expect(f.types()).toContain('RenderProjectThumbnail');
    expect(f.index.get(PROJECT)).toMatchObject({ color: '#8E8E93', width: 1080 });
    expect(f.session.state.hasContent).toBe(true);
    vi.advanceTimersByTime(5000);
    expect(f.types()).not.toContain('SaveProjectToFile');
    expect(ofType(f, 'RenderProjectThumbnail')).toHaveLength(1);
  });

  // Leaving drops the view's event listener at once; the thumbnail asked on the way out answers later.
  it.each([
    ['asked on focus loss', 1000],
    ['asked by the timer just before leaving', 1500],
  ])('keeps a thumbnail %s that answers after the screen is gone', async (_name, stillFor) => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(stillFor);
    await f.session.focusLost();
    await f.session.unmount();
    expect(ofType(f, 'RenderProjectThumbnail')).toHaveLength(1);
    f.observed([{ type: 'ProjectThumbnail', base64: 'LATE' }]);
    expect(f.thumbnails.get(PROJECT)).toBe('LATE');
    // Only the answer to its own request: a later thumbnail belongs to whoever asked for it.
    f.observed([{ type: 'ProjectThumbnail', base64: 'OTHER' }]);
    expect(f.thumbnails.get(PROJECT)).toBe('LATE');
  });

  it('takes no thumbnail it did not ask for, such as an answer to the screen before it', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([{ type: 'ProjectThumbnail', base64: 'STRAY' }]);
    expect(f.thumbnails.has(PROJECT)).toBe(false);
  });

  it('passes has content as allow-empty on unmount too, so an emptied drawing stays empty', async () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(500);
    f.session.handleEvents([{ type: 'ProjectFileSaved', path: PATH, written: true, stroke_count: 2 }]);
    f.session.handleEvents([undoRedo(false)]);
    await f.session.unmount();
    expect(f.saveCalls.map((call) => call.allowEmpty)).toEqual([true]);
    expect(f.transition).toContain('release');
  });

  it('keeps the project dirty after a failed save and logs the code', async () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    f.engine.saveResult = -3;
    await f.session.focusLost();
    expect(f.session.state.dirty).toBe(true);
    expect(f.logs).toContain('[ENGINE] focus-loss save failed (code -3)');
  });

  it('skips saves once the engine holds another project', async () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([undoRedo()]);
    f.engine.assigned = 'another-project';
    vi.advanceTimersByTime(500);
    expect(f.types()).not.toContain('SaveProjectToFile');
    await f.session.unmount();
    expect(f.saveCalls).toEqual([]);
    expect(f.logs).toContain('[ENGINE] skipping unmount save — engine reassigned');
  });

  it('never saves an existing project that was not asked to load yet', async () => {
    const f = fixture({ search: `id=${PROJECT}` });
    f.session.mount();
    f.session.selectBrush('monoline');
    expect(f.session.state.dirty).toBe(true);
    await f.session.unmount();
    expect(f.saveCalls).toEqual([]);
    expect(f.types()).not.toContain('SaveProjectToFile');
  });
});

describe('dirty marking', () => {
  function loaded(meta: Record<string, unknown>): Fixture {
    const f = fixture({ search: `id=${PROJECT}` });
    f.session.mount();
    vi.advanceTimersByTime(50);
    f.session.handleEvents([
      { type: 'ProjectLoaded', path: PATH, ok: true, meta_json: JSON.stringify(meta), stroke_count: 4, image_count: 0 },
      { type: 'SceneReady' },
    ]);
    return f;
  }

  const base = { drawGuide: 'grid', symmetry: { mode: 'vertical', branches: 6, rotational: false }, pressureSensitivity: 0.7 };

  it.each([
    ['symmetry back to the loaded value', { symmetry: { mode: 'vertical', branches: 6, rotational: false } }, false],
    ['another symmetry', { symmetry: { mode: 'radial', branches: 6, rotational: true } }, true],
    ['drawing guide back to the loaded value', { drawGuide: 'grid' }, false],
    ['another drawing guide', { drawGuide: 'dot' }, true],
    ['another pressure sensitivity', { pressureSensitivity: 0.2 }, true],
    ['pausing animations', { pauseAnimations: true }, false],
  ])('%s', (_name, change, dirty) => {
    const f = loaded(base);
    const settings = f.session.state.settings;
    // Move away first (without saving), then apply the change under test from a clean state.
    f.session.changeSettings({ ...settings, drawGuide: 'none', symmetry: { mode: 'none', branches: 4, rotational: false }, pressureSensitivity: 0.5 });
    f.session.store.setState({ dirty: false });
    f.session.changeSettings({ ...f.session.state.settings, ...base, symmetry: base.symmetry as never, drawGuide: 'grid', ...change } as never);
    expect(f.session.state.dirty).toBe(dirty);
  });

  it.each([
    ['a brush pick', (s: CanvasSession) => s.selectBrush('monoline'), true],
    ['a change of brush overrides', (s: CanvasSession) => s.changeBrushRenderOverrides({ widthMultiplier: 2 }), true],
    ['a colour choice', (s: CanvasSession) => s.selectColor('#ff0000'), false],
    ['a size change', (s: CanvasSession) => s.selectWidth(12), false],
  ])('%s', (_name, act, dirty) => {
    const f = loaded({});
    act(f.session);
    expect(f.session.state.dirty).toBe(dirty);
  });

  // The project file keeps the frame-by-frame settings, so a change the user makes must be saved;
  // playing or pausing is not kept and saves nothing.
  it.each<[string, Partial<AnimationState>, boolean]>([
    ['turning frame-by-frame off', { enabled: false }, true],
    ['another frame rate', { fps: 24 }, true],
    ['more onion frames', { onionFrames: 3 }, true],
    ['another onion opacity', { onionOpacity: 0.2 }, true],
    ['onion tint off', { colorTint: false }, true],
    ['another loop mode', { loopMode: 'pingPong' }, true],
    ['playing', { playing: true }, false],
  ])('frame-by-frame: %s', (_name, change, dirty) => {
    const f = loaded({});
    f.session.handleEvents([{ type: 'AnimationAssistLoaded', enabled: true, fps: 12, onion_frames: 1, onion_opacity: 0.45, color_tint: true, loop_mode: 'loop' }]);
    expect(f.session.state.dirty).toBe(false);
    f.session.changeAnimation({ ...f.session.state.animation, ...change });
    expect(f.session.state.dirty).toBe(dirty);
    f.clear();
    vi.advanceTimersByTime(500);
    expect(f.types().includes('SaveProjectToFile')).toBe(dirty);
  });

  it('starts frame-by-frame asked by the address without marking the drawing dirty', () => {
    const f = fixture({ search: 'frames=1' });
    f.session.mount();
    f.session.handleEvents([{ type: 'RendererReady', backend: 'WebGL2', adapter: 'x', build_ms: 1, attached: true }]);
    expect(f.session.state.animation.enabled).toBe(true);
    expect(f.session.state.dirty).toBe(false);
  });

  it('restores what the project stored', () => {
    const f = loaded({
      title: 'Fox',
      createdAt: 42,
      backgroundColor: '#E8E4DF00',
      ...base,
      recentBrushes: ['monoline', 'trio'],
      brushSettings: { monoline: { render: { widthMultiplier: 2 } } },
      canvas: { width: 800, height: 600 },
    });
    expect(f.session.state).toMatchObject({
      title: 'Fox',
      createdAt: 42,
      background: { enabled: false },
      settings: { drawGuide: 'grid', symmetry: { mode: 'vertical', branches: 6 }, pressureSensitivity: 0.7 },
      recentBrushes: ['monoline', 'trio'],
      brushId: 'monoline',
      brushOverrides: { render: { widthMultiplier: 2 } },
      canvasWidth: 800,
      canvasHeight: 600,
      hasContent: true,
      dirty: false,
    });
    expect(f.sent).toContainEqual({ type: 'SetSymmetry', mode: 'vertical', branches: 6, rotational: false });
    expect(ofType(f, 'SetBrushRender').at(-1)).toMatchObject({ config: { widthMultiplier: 2 } });
  });

  it.each([
    ['an opaque colour', '#3a5fcd', { color: '#3A5FCD', enabled: true }],
    ['an opaque colour with its alpha written', '#FFFFFFFF', { color: '#FFFFFF', enabled: true }],
    ['a transparent background', '#12345600', { color: '#E8E4DF', enabled: false }],
    ['a half transparent colour the swatch cannot show', '#12345680', { color: '#E8E4DF', enabled: true }],
    ['no colour', undefined, { color: '#E8E4DF', enabled: true }],
    ['a colour that is not one', 'red', { color: '#E8E4DF', enabled: true }],
  ])('takes the background the project stored: %s', (_name, backgroundColor, background) => {
    const f = loaded({ title: 'Fox', backgroundColor });
    expect(f.session.state.background).toEqual(background);
    expect(ofType(f, 'SetBackgroundColor')).toHaveLength(1);
  });

  it('does not restore a recent brush the engine build cannot draw', () => {
    const f = fixture({ search: `id=${PROJECT}`, build: 'engine-2026-10-01a' });
    f.session.mount();
    vi.advanceTimersByTime(50);
    f.session.handleEvents([
      {
        type: 'ProjectLoaded',
        path: PATH,
        ok: true,
        meta_json: JSON.stringify({ recentBrushes: ['blend'], brushSettings: { trio: { render: { widthMultiplier: 3 } } } }),
        stroke_count: 0,
      },
    ]);
    expect(f.session.state.brushId).toBe('trio');
    expect(f.session.state.brushOverrides).toEqual({ render: { widthMultiplier: 3 } });
  });

  it('ignores a load of another path and releases the transition on a failed load', () => {
    const f = fixture({ search: `id=${PROJECT}` });
    f.session.mount();
    vi.advanceTimersByTime(50);
    f.session.handleEvents([{ type: 'ProjectLoaded', path: '/elsewhere', ok: true, meta_json: '{"title":"X"}' }]);
    expect(f.session.state.title).toBe('Untitled');
    f.session.handleEvents([{ type: 'ProjectLoaded', path: PATH, ok: false, error: 'bad json' }]);
    expect(f.transition).toEqual(['loading', 'release']);
  });
});

describe('engine events', () => {
  function mounted(search = ''): Fixture {
    const f = fixture({ search });
    f.session.mount();
    f.clear();
    return f;
  }

  it('re-sends the configuration on every RendererReady and starts frame mode only the first time', () => {
    const f = mounted('frames=1&nobg=1');
    const ready = { type: 'RendererReady', backend: 'WebGL2', adapter: 'SwiftShader', build_ms: 12, attached: true };
    f.session.handleEvents([ready]);
    expect(f.types()).toEqual(['SetBrushRender', 'SetAnimationParams', 'SetPerfFlags', 'SetBackgroundColor', 'SetAnimationMode', 'RenderLayerThumbnail']);
    expect(ofType(f, 'SetBackgroundColor')).toEqual([{ type: 'SetBackgroundColor', color: '#00000000', record: false }]);
    expect(ofType(f, 'SetAnimationMode')[0]).toMatchObject({ enabled: true, onion_prev: 1, onion_next: 1 });
    expect(f.logs).toContain('[ENGINE] renderer ready: WebGL2 / SwiftShader in 12 ms (attached: true)');
    f.clear();
    f.session.store.setState({ animation: { ...f.session.state.animation, enabled: false } });
    f.session.handleEvents([ready]);
    expect(f.types()).not.toContain('SetAnimationMode');
  });

  it.each<[string, EngineEvent[], Record<string, unknown>]>([
    ['SelectionChanged with a selection', [{ type: 'SelectionChanged', has_selection: true, has_clipboard: true }], { hasSelection: true, hasClipboard: true }],
    ['SelectionChanged without a selection resets the tool', [{ type: 'SelectionChanged', has_selection: false, has_clipboard: true }], { hasSelection: false, selectionTool: 'none' }],
    ['AnimationAssistLoaded with missing values', [{ type: 'AnimationAssistLoaded', enabled: true }], { animation: { enabled: true, playing: false, fps: 12, onionFrames: 1, onionOpacity: 0.45, colorTint: true, loopMode: 'loop' } }],
    ['AnimationFrameChanged', [{ type: 'AnimationFrameChanged', index: 3 }], { playhead: 3 }],
    ['AnimationPlaybackStopped', [{ type: 'AnimationFrameChanged', index: 3 }, { type: 'AnimationPlaybackStopped' }], { playhead: null }],
    ['LayerThumbnail', [{ type: 'LayerThumbnail', layer_id: 'layer-0', base64: 'QUJD' }], { layerThumbnails: { 'layer-0': 'data:image/png;base64,QUJD' } }],
    ['StrokeRejected on a hidden layer', [{ type: 'StrokeRejected', reason: 'hiddenLayer', layerId: 'layer-2' }], { hiddenLayerId: 'layer-2' }],
    ['UndoRedoChanged', [undoRedo()], { canUndo: true, canRedo: false }],
    ['LayersChanged that does not parse is ignored', [{ type: 'LayersChanged', layers_json: '[{', active_layer_id: 'x' }], { activeLayerId: 'layer-0' }],
    ['RendererFailed', [{ type: 'RendererFailed', message: 'no gl' }], { ready: true, toasts: [{ id: 'engine-error', text: 'canvas.toast.rendererFailed' }] }],
    ['Error', [{ type: 'Error', message: 'bad command' }], { toasts: [{ id: 'engine-error', text: 'canvas.toast.engineError {"message":"bad command"}' }] }],
    ['Error of a still export is left to the export status', [{ type: 'Error', message: 'export failed: renderer not ready' }], { toasts: [] }],
    ['LayerMergeRefused', [{ type: 'LayerMergeRefused', reason: 'locked' }], { toasts: [{ id: 'layer-merge', text: 'canvas.mergeRefused.locked' }] }],
    ['PerfStats has no visible effect', [{ type: 'PerfStats' }, { type: 'SelectionMoved' }, { type: 'HistoryGesture' }], { toasts: [] }],
  ])('%s', (_name, events, expected) => {
    const f = mounted();
    f.session.handleEvents(events);
    expect(f.session.state).toMatchObject(expected);
  });

  it('replaces a toast that has the same id', () => {
    const f = mounted();
    f.session.handleEvents([{ type: 'Error', message: 'one' }, { type: 'Error', message: 'two' }]);
    f.session.showToast('plain');
    expect(f.session.state.toasts.map((toast) => toast.text)).toEqual([
      'canvas.toast.engineError {"message":"two"}',
      'plain',
    ]);
  });

  it('stores the project thumbnail and ends image placement when the image hits the layer limit', () => {
    const f = mounted();
    f.session.handleEvents([undoRedo()]);
    vi.advanceTimersByTime(1500);
    f.session.handleEvents([{ type: 'ProjectThumbnail', base64: 'PNG' }]);
    expect(f.thumbnails.get(PROJECT)).toBe('PNG');
    f.session.importImage('aGk=', 100, 50, 'file:///a.png');
    f.session.handleEvents([{ type: 'LayerLimitReached', source: 'image', max_layers: 4 }]);
    expect(f.session.state.importingImage).toBe(false);
    expect(f.session.state.toasts.at(-1)).toMatchObject({ id: 'layer-limit', text: 'canvas.layerLimit {"count":4}' });
  });

  it('activates the lower layer after a merge removed the upper one', () => {
    const f = mounted();
    f.session.handleEvents([layersChanged([layer('a'), layer('b'), layer('c')], 'c')]);
    f.session.mergeLayerDown('c');
    f.clear();
    f.session.handleEvents([layersChanged([layer('a'), layer('b')], 'a')]);
    expect(f.session.state.activeLayerId).toBe('b');
    expect(f.sent).toEqual([{ type: 'SetActiveLayer', id: 'b' }]);
  });

  it('takes a picked colour: previews show the loupe, the final pick enters the history and leaves pick mode', () => {
    const f = mounted();
    f.session.selectColor('#111111');
    f.session.setToolMode('pick');
    f.session.handleEvents([{ type: 'ColorPicked', color: '#222222', preview: true, x: 10, y: 20 }]);
    expect(f.session.state.loupe).toEqual({ x: 10, y: 20, color: '#222222', previous: '#111111' });
    expect(f.session.state.colorHistory).toEqual(['#111111']);
    f.session.handleEvents([{ type: 'ColorPicked', color: '#333333', preview: false, x: 10, y: 20 }]);
    expect(f.session.state).toMatchObject({ color: '#333333', colorHistory: ['#333333', '#111111'], loupe: null, toolMode: 'draw' });
    expect(ofType(f, 'SetToolMode').map((command) => command.mode)).toEqual(['pick', 'draw']);
  });

  it('asks a layer row thumbnail whenever the layer\'s stroke, image or point count changes', () => {
    const f = mounted();
    const asked = () => ofType(f, 'RenderLayerThumbnail').map((command) => command.layer_id);
    f.session.handleEvents([layersChanged([layer('a'), layer('b')], 'b')]);
    expect(asked()).toEqual([]);
    // A stroke reaches the counts through the save's answer.
    f.session.handleEvents([
      { type: 'ProjectFileSaved', path: PATH, written: true, stroke_count: 1, layers: [{ id: 'b', stroke_count: 1, image_count: 0, point_count: 30 }] },
    ]);
    expect(asked()).toEqual(['b']);
    f.clear();
    f.session.handleEvents([layersChanged([layer('a'), layer('b', { strokeCount: 1, pointCount: 30 })], 'b')]);
    expect(asked()).toEqual([]);
    f.session.handleEvents([
      layersChanged([layer('a', { imageCount: 1 }), layer('b', { strokeCount: 1, pointCount: 30 }), layer('c', { strokeCount: 1, pointCount: 30 })], 'c'),
    ]);
    expect(asked()).toEqual(['a', 'c']);
    f.clear();
    f.session.handleEvents([layersChanged([layer('a', { imageCount: 1 }), layer('b'), layer('c', { strokeCount: 1, pointCount: 30 })], 'b')]);
    expect(asked()).toEqual(['b']);
    expect(f.session.state.layerThumbnails).toEqual({});
  });

  it('refreshes frame thumbnails in frame-by-frame mode only', () => {
    const f = mounted();
    f.session.handleEvents([layersChanged([layer('a'), layer('b')], 'b')]);
    f.session.handleEvents([{ type: 'HistoryApplied', action: 'undo', kind: 'stroke', count: 1 }, undoRedo()]);
    expect(f.types()).not.toContain('RenderLayerThumbnail');
    f.session.changeAnimation({ ...f.session.state.animation, enabled: true });
    f.clear();
    f.session.handleEvents([undoRedo()]);
    expect(f.sent).toContainEqual({ type: 'RenderLayerThumbnail', layer_id: 'b', max_size: 128 });
    f.clear();
    f.session.handleEvents([{ type: 'HistoryApplied', action: 'undo', kind: 'stroke', count: 1 }]);
    expect(ofType(f, 'RenderLayerThumbnail').map((command) => command.layer_id)).toEqual(['a', 'b']);
  });
});

describe('commands from the screen', () => {
  function mounted(memory: number | null = 8 * GIB, search = 'w=2048&h=2048'): Fixture {
    const f = fixture({ memory, search });
    f.session.mount();
    f.clear();
    return f;
  }

  it('refuses a layer beyond the budget with the layer-limit toast', () => {
    const f = mounted();
    expect(f.session.maxLayers).toBe(53);
    f.session.handleEvents([layersChanged(Array.from({ length: 53 }, (_, i) => layer(`l${i}`)), 'l0')]);
    f.session.addLayer();
    expect(f.types()).not.toContain('AddLayer');
    expect(f.session.state.toasts.at(-1)).toMatchObject({ id: 'layer-limit', text: 'canvas.layerLimit {"count":53}' });
    f.session.handleEvents([layersChanged(Array.from({ length: 52 }, (_, i) => layer(`l${i}`)), 'l0')]);
    f.session.addLayer();
    expect(f.types()).toEqual(['AddLayer']);
  });

  it('sends the background with record false the first time and true afterwards', () => {
    const f = mounted();
    f.session.setBackground({ color: '#FFFFFF', enabled: true });
    f.session.setBackground({ color: '#FFFFFF', enabled: false });
    expect(ofType(f, 'SetBackgroundColor')).toEqual([
      { type: 'SetBackgroundColor', color: '#FFFFFF', record: false },
      { type: 'SetBackgroundColor', color: '#00000000', record: true },
    ]);
  });

  it('places an imported image and drives the placement bar', () => {
    const f = mounted(8 * GIB, 'w=1080&h=1920');
    f.session.importImage('aGk=', 2000, 1000, 'file:///a.png');
    expect(f.sent[0]).toEqual({ type: 'ImportImage', id: 'image-1', base64: 'aGk=', uri: 'file:///a.png', x: 108, y: 744, width: 864, height: 432 });
    expect(f.session.state.importingImage).toBe(true);
    f.session.rotateImportedImage(-1);
    f.session.rotateImportedImage(1);
    expect(ofType(f, 'TransformImportedImageBy').map((command) => command.rotation_delta)).toEqual([-Math.PI / 2, Math.PI / 2]);
    f.session.commitImportedImage();
    expect(f.session.state.importingImage).toBe(false);
    expect(f.types().at(-1)).toBe('CommitImportedImage');
  });

  it('toggles the selection tool and sends "move" for none', () => {
    const f = mounted();
    f.session.chooseSelectionTool('transform');
    f.session.chooseSelectionTool('transform');
    f.session.chooseSelectionTool('distort');
    expect(ofType(f, 'SetSelectionTool').map((command) => command.tool)).toEqual(['transform', 'move', 'distort']);
    expect(f.session.state.selectionTool).toBe('distort');
  });

  it('restores a picked brush with its saved overrides and the brush default animation', () => {
    const f = mounted();
    f.session.selectBrush('monoline');
    f.session.changeAnimationOverrides({ amplitude: 9 });
    f.session.selectBrush('trio');
    expect(f.session.state.brushOverrides).toEqual({});
    f.session.selectBrush('monoline');
    expect(f.session.state.brushOverrides).toEqual({ animation: { amplitude: 9 } });
    expect(f.session.state.recentBrushes).toEqual(['monoline', 'trio']);
    expect(ofType(f, 'SetAnimationParams').at(-1)).toMatchObject({ amplitude: 9 });
  });

  it('holds brush previews asked before the first renderer and sends the latest of each brush then', async () => {
    const f = mounted();
    const request = { brushId: 'trio', width: 100, height: 40, strokeWidth: 6, color: '#000', frames: 4, fps: 8 };
    const first = f.session.requestBrushPreview(request);
    const second = f.session.requestBrushPreview({ ...request, frames: 1 });
    await expect(first).rejects.toThrow('superseded');
    expect(ofType(f, 'RenderBrushPreview')).toEqual([]);
    f.session.handleEvents([{ type: 'RendererReady', backend: 'WebGL2', adapter: 'SwiftShader', build_ms: 1, attached: true }]);
    expect(ofType(f, 'RenderBrushPreview').map((command) => command.frames)).toEqual([1]);
    f.session.handleEvents([{ type: 'BrushPreviewRendered', id: 'trio', frames: ['a'] }]);
    await expect(second).resolves.toEqual(['a']);
    f.session.requestBrushPreview(request).catch(() => undefined);
    expect(ofType(f, 'RenderBrushPreview')).toHaveLength(2);
  });

  it('rejects a superseded brush preview and times out one without answer', async () => {
    const f = mounted();
    const request = { brushId: 'trio', width: 100, height: 40, strokeWidth: 6, color: '#000', frames: 4, fps: 8 };
    const first = f.session.requestBrushPreview(request);
    const second = f.session.requestBrushPreview(request);
    await expect(first).rejects.toThrow('superseded');
    f.session.handleEvents([{ type: 'BrushPreviewRendered', id: 'trio', frames: ['a', 'b'] }]);
    await expect(second).resolves.toEqual(['a', 'b']);
    const third = f.session.requestBrushPreview(request);
    vi.advanceTimersByTime(10_000);
    await expect(third).rejects.toThrow('brush preview timed out');
  });
});

describe('keyboard shortcuts', () => {
  const key = (k: string, extra: Partial<KeyInput> = {}): KeyInput => ({
    key: k,
    code: '',
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...extra,
  });

  function press(session: CanvasSession, input: KeyInput): boolean {
    const shortcut = workspaceShortcutFor(input);
    return shortcut !== null && session.applyShortcut(shortcut);
  }

  it.each<[string, string[], Record<string, unknown>, boolean]>([
    ['L enters the lasso', ['l'], { toolMode: 'lasso' }, true],
    ['L while the lasso is active keeps it', ['l', 'l'], { toolMode: 'lasso' }, true],
    ['I then G moves from eyedropper to fill', ['i', 'g'], { toolMode: 'fill' }, true],
    ['E picks the eraser and leaves the lasso', ['l', 'e'], { eraser: true, toolMode: 'draw' }, true],
    ['B returns to the brush', ['e', 'b'], { eraser: false }, true],
    ['] steps the size up to the grid', [']'], { size: 7 }, true],
    ['[ steps the size down', ['['], { size: 6 }, true],
    ['3 sets 30 % opacity', ['3'], { opacity: 0.3 }, true],
    ['0 sets 100 % opacity', ['5', '0'], { opacity: 1 }, true],
    ['Delete without a selection lets the key through', ['Delete'], {}, false],
    ['Tab hides the panels', ['Tab'], { panelsHidden: true }, true],
    ['Tab twice shows them again', ['Tab', 'Tab'], { panelsHidden: false }, true],
    ['? opens the shortcuts', ['?'], { shortcutsOpen: true }, true],
    ['Escape closes them', ['F1', 'Escape'], { shortcutsOpen: false }, true],
    ['Escape without the dialog lets the key through', ['Escape'], {}, false],
  ])('%s', (_name, keys, expected, handledLast) => {
    const f = fixture();
    f.session.mount();
    let handled = false;
    for (const k of keys) handled = press(f.session, key(k));
    expect(handled).toBe(handledLast);
    expect(f.session.state).toMatchObject(expected);
  });

  it('deletes a selection with Delete and adds a layer with Ctrl+Shift+N', () => {
    const f = fixture();
    f.session.mount();
    f.session.handleEvents([{ type: 'SelectionChanged', has_selection: true, has_clipboard: false }]);
    f.clear();
    expect(press(f.session, key('Backspace'))).toBe(true);
    expect(press(f.session, key('N', { ctrlKey: true, shiftKey: true }))).toBe(true);
    expect(f.types()).toEqual(['DeleteSelection', 'AddLayer']);
  });

  it.each<[string, Partial<KeyInput> & { target: unknown }, { displayed: boolean; focusRingShown: boolean }, boolean]>([
    ['a letter on the page', { key: 'l', target: { tagName: 'BODY' } }, { displayed: true, focusRingShown: false }, true],
    ['typing in a text field', { key: 'l', target: { tagName: 'INPUT', type: 'text' } }, { displayed: true, focusRingShown: false }, false],
    ['typing in an editable element', { key: '3', target: { isContentEditable: true } }, { displayed: true, focusRingShown: false }, false],
    ['a slider keeps the letters', { key: 'e', target: { tagName: 'INPUT', type: 'range' } }, { displayed: true, focusRingShown: false }, true],
    ['the screen is not shown', { key: 'b', target: { tagName: 'BODY' } }, { displayed: false, focusRingShown: false }, false],
    ['Tab with no focus ring', { key: 'Tab', target: { tagName: 'BUTTON' } }, { displayed: true, focusRingShown: false }, true],
    ['Tab while the focus ring shows moves focus', { key: 'Tab', target: { tagName: 'BUTTON' } }, { displayed: true, focusRingShown: true }, false],
    ['Shift+Tab moves focus', { key: 'Tab', shiftKey: true, target: { tagName: 'BODY' } }, { displayed: true, focusRingShown: false }, false],
  ])('a key press: %s', (_name, event, context, applies) => {
    expect(workspaceKeyShortcut({ ...key(event.key ?? ''), ...event }, context) !== null).toBe(applies);
  });

  it('hands the panels handlers that work when passed on alone', () => {
    const f = fixture();
    f.session.mount();
    const { addLayer, selectColor } = f.session.handlers;
    f.clear();
    addLayer();
    selectColor('#123456');
    expect(f.types()).toEqual(['AddLayer']);
    expect(f.session.state.color).toBe('#123456');
  });

  it.each([
    ['a brush shows the picker', false, 'brushes'],
    ['the eraser shows its settings', true, 'settings'],
  ])('the brush button: %s and unfolds the dock', (_name, eraser, tab) => {
    const f = fixture();
    f.session.mount();
    f.session.setDockCollapsed(true);
    f.session.setBrushesTab(eraser ? 'brushes' : 'settings');
    if (eraser) f.session.selectEraser();
    f.session.showCurrentBrush();
    expect(f.session.state).toMatchObject({ brushesTab: tab, dockCollapsed: false });
  });

  it('clicking the active tool tile turns the mode off', () => {
    const f = fixture();
    f.session.mount();
    f.session.toggleToolMode('lasso');
    f.session.toggleToolMode('lasso');
    expect(f.session.state.toolMode).toBe('draw');
  });
});
