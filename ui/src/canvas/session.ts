// One open drawing: the canvas screen's state, the engine commands it sends and its reactions to
// the engine's events. Kept out of React so the rules can be driven with fake timers. The saves,
// the library's pictures and the brush previews live in their own parts (projectSaves.ts,
// previewCaptures.ts, brushPreviewRequests.ts), which share this session's context.
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  findBrush,
  getCanvasBrushRender,
  mergeRenderPatch,
  type BrushAnimation,
  type BrushRenderOverrides,
} from './brushes';
import { withToast } from '../common/toasts/toastList';
import { engineSupportsLayerBudget } from '../engine/buildInfo';
import { deviceMemoryBelow } from '../engine/deviceMemory';
import type { EngineEvent, StrokeConfig } from '../engine/engineClient';
import type { WorkspaceShortcut } from '../engine/shortcuts';
import { STROKE_SIZE_MAX, STROKE_SIZE_MIN, stepStrokeSize } from '../engine/strokeSize';
import type {
  AnimationState,
  Background,
  BlendMode,
  BrushOverrides,
  BrushPreviewRequest,
  CanvasSettings,
  PanelHandlers,
  SelectionTool,
} from '../panels/contract';
import { bindPanelHandlers } from '../panels/contract';
import { BrushPreviewRequests, PREVIEWS_UNAVAILABLE } from './brushPreviewRequests';
import { loadedAnimation, loadedProjectPatch, numberOr, parseLayers } from './eventFields';
import { layerBudgetBytes, maxLayers } from './layerBudget';
import { importPlacement } from './placement';
import { LEFT_THUMBNAIL_WAIT_MS, PreviewCaptures } from './previewCaptures';
import { ProjectSaves } from './projectSaves';
import {
  animationParamsOf,
  brushAnimationOf,
  OPACITY_MIN,
  pushColor,
  pushRecentBrush,
  sameSymmetry,
  settingsDifferFromSaved,
  storedAnimationDiffers,
  strokeConfigOf,
  TRANSPARENT,
  type BrushesTab,
  type OpenPanel,
  type ScreenState,
  type ToolMode,
} from './screenState';
import type { Command, SessionContext, SessionEnvironment } from './sessionTypes';

export type { Command, ScreenEngine, SessionEnvironment, TransitionSignals } from './sessionTypes';

export const LOAD_DELAY_MS = 50;
export const NEW_CANVAS_READY_MS = 80;
export const READY_FALLBACK_MS = 4000;
export const LOAD_PADDING = 32;

/** Requests the screen makes on its own, in the background; an engine may not have them yet. */
const BACKGROUND_REQUESTS = new Set(['RenderProjectThumbnail', 'RenderSharePreview', 'RenderBrushPreview']);
const UNAVAILABLE_COMMAND = /^(\w+) is not available in this engine build$/;

/** A disabled background is a transparent one to the engine. */
function backgroundCommandColor(background: Background): string {
  return background.enabled ? background.color : TRANSPARENT;
}

export class CanvasSession implements PanelHandlers, SessionContext {
  readonly store: StoreApi<ScreenState>;
  readonly unavailable = new Set<string>();
  private readonly saves: ProjectSaves;
  private readonly captures: PreviewCaptures;
  private readonly previews: BrushPreviewRequests;
  private readonly mountTimers: ReturnType<typeof setTimeout>[] = [];
  private rendererReadySeen = false;
  private backgroundSent = false;
  private toastSerial = 0;
  private pendingMerge: { upper: string; lower: string } | null = null;
  private mounted = false;
  private colorBeforePick: string;
  private unsubscribers: (() => void)[] = [];

  /** The handlers bound to this session, so a panel may pass one on as a callback. */
  readonly handlers: PanelHandlers;

  constructor(
    initial: ScreenState,
    readonly environment: SessionEnvironment,
    private readonly options: { startFrames: boolean } = { startFrames: false },
  ) {
    this.store = createStore<ScreenState>(() => initial);
    this.saves = new ProjectSaves(this);
    this.captures = new PreviewCaptures(this);
    this.captures.setSharePreviewsBusy(initial.openPanel === 'export');
    this.previews = new BrushPreviewRequests(this);
    this.colorBeforePick = initial.color;
    this.handlers = bindPanelHandlers(this);
  }

  get state(): ScreenState {
    return this.store.getState();
  }

  private set(patch: Partial<ScreenState>): void {
    this.store.setState(patch);
  }

  send(command: Command): void {
    this.environment.engine.send(command);
  }

  get maxLayers(): number {
    return maxLayers(this.state.canvasWidth, this.state.canvasHeight, this.environment.memoryBytes);
  }

  /** Less than 3 GiB: brush previews use one frame. */
  get lowMemoryPreviews(): boolean {
    return deviceMemoryBelow(3, this.environment.memoryBytes);
  }

  // ── lifecycle ──────────────────────────────────────────────────────────────────────────────

  mount(): void {
    if (this.mounted) return;
    this.mounted = true;
    const { engine, memoryBytes } = this.environment;
    const state = this.state;
    engine.assignProject(state.projectId);
    this.send({ type: 'SetProjectId', id: state.projectId });
    this.send({ type: 'SetMemoryClass', low_memory: deviceMemoryBelow(4, memoryBytes) });
    this.send({ type: 'SetWiggleMode', poses: 0 });
    this.sendBrushRender();
    this.sendPerfFlags();
    // The engine's document starts white: it is given the screen's background, unrecorded, before
    // a load could be asked for, so a loaded project's own background still replaces it.
    this.send({ type: 'SetBackgroundColor', color: backgroundCommandColor(state.background), record: false });
    const budget = layerBudgetBytes(memoryBytes);
    if (budget !== null && engineSupportsLayerBudget(this.environment.engineBuild)) {
      this.send({ type: 'SetLayerBudget', bytes: budget });
    }
    engine.setStrokeConfig(strokeConfigOf(state));
    this.unsubscribers.push(
      this.store.subscribe((next, previous) => {
        const config = strokeConfigOf(next);
        const before = strokeConfigOf(previous);
        if ((Object.keys(config) as (keyof StrokeConfig)[]).some((key) => config[key] !== before[key])) {
          engine.setStrokeConfig(config);
        }
      }),
      this.store.subscribe((next, previous) => {
        if (next.layers !== previous.layers) this.captures.layerContentsChanged(previous.layers, next.layers);
      }),
    );

    if (state.existingProject) {
      this.later(LOAD_DELAY_MS, () => this.openExisting());
    } else {
      this.set({ ready: true });
      this.later(NEW_CANVAS_READY_MS, () => this.environment.transition.canvasReady());
    }
    this.later(READY_FALLBACK_MS, () => this.set({ ready: true }));
  }

  private later(ms: number, run: () => void): void {
    this.mountTimers.push(setTimeout(run, ms));
  }

  private openExisting(): void {
    const { library, transition, log } = this.environment;
    const id = this.state.projectId;
    if (!library.projectFileExists(id)) {
      log(`[ENGINE] project file missing: ${id}`);
      // The first save writes the file under the same id.
      this.saves.loadWasRequested();
      transition.canvasReady();
      return;
    }
    const view = this.environment.viewSize();
    this.send({
      type: 'LoadProjectFromFile',
      path: library.projectFilePath(id),
      view_width: view.width,
      view_height: view.height,
      padding: LOAD_PADDING,
    });
    this.saves.loadWasRequested();
    transition.loadingStarted();
  }

  /** The screen is left (navigation away): the thumbnail and the save happen now. */
  async focusLost(): Promise<void> {
    this.captures.flushThumbnails();
    await this.saves.saveNow('focus-loss');
  }

  async unmount(): Promise<void> {
    if (!this.mounted) return;
    this.mounted = false;
    for (const timer of this.mountTimers) clearTimeout(timer);
    this.mountTimers.length = 0;
    this.captures.stop();
    this.previews.rejectAll('superseded');
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
    this.environment.transition.release();
    this.awaitLeftThumbnail();
    await this.saves.saveNow('unmount');
  }

  /**
   * The view stops listening when the screen goes, but the thumbnail asked for on the way out
   * answers a few frames later: it is taken from the engine's batches, or given up after a while.
   */
  private awaitLeftThumbnail(): void {
    if (!this.captures.awaitingThumbnail) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = this.environment.engine.observeEvents((events) => {
      for (const event of events) {
        if (event.type === 'ProjectThumbnail') this.captures.thumbnailRendered(event);
      }
      if (!this.captures.awaitingThumbnail) {
        clearTimeout(timer);
        stop();
      }
    });
    timer = setTimeout(stop, LEFT_THUMBNAIL_WAIT_MS);
  }

  // ── engine events ──────────────────────────────────────────────────────────────────────────

  handleEvents(events: readonly EngineEvent[]): void {
    for (const event of events) this.handleEvent(event);
  }

  private handleEvent(event: EngineEvent): void {
    const state = this.state;
    const { log, transition } = this.environment;
    switch (event.type) {
      case 'RendererReady':
        this.sendBrushRender();
        this.sendPerfFlags();
        if (!state.background.enabled) this.send({ type: 'SetBackgroundColor', color: TRANSPARENT, record: false });
        if (!this.rendererReadySeen) {
          this.rendererReadySeen = true;
          this.previews.firstRendererReady();
          if (this.options.startFrames) this.applyAnimation({ ...this.state.animation, enabled: true });
        }
        log(
          `[ENGINE] renderer ready: ${String(event.backend)} / ${String(event.adapter)} in ${String(event.build_ms)} ms (attached: ${String(event.attached)})`,
        );
        return;
      case 'RendererFailed':
        this.showToast(this.environment.translate('canvas.toast.rendererFailed'), 'engine-error');
        this.set({ ready: true });
        transition.canvasReady();
        return;
      case 'SceneReady':
        this.set({ ready: true });
        transition.canvasReady();
        this.captures.refreshFrameThumbnails();
        return;
      case 'ProjectLoaded':
        this.projectLoaded(event);
        return;
      case 'ProjectFileSaved':
        this.saves.savedConfirmed(event);
        return;
      case 'ProjectThumbnail':
        this.captures.thumbnailRendered(event);
        return;
      case 'UndoRedoChanged':
        this.set({ canUndo: event.can_undo === true, canRedo: event.can_redo === true });
        if (state.ready) this.saves.markDirty();
        this.captures.restartThumbnailTimer();
        this.captures.refreshActiveLayerThumbnail();
        return;
      case 'HistoryApplied':
        this.captures.refreshFrameThumbnails();
        return;
      case 'LayersChanged':
        this.layersChanged(event);
        return;
      case 'LayerThumbnail':
        this.captures.layerThumbnailRendered(event);
        return;
      case 'ColorPicked':
        this.colorPicked(event);
        return;
      case 'StrokeRejected':
        if (event.reason === 'hiddenLayer' && typeof event.layerId === 'string') this.set({ hiddenLayerId: event.layerId });
        return;
      case 'LayerLimitReached': {
        if (event.source === 'image') this.set({ importingImage: false });
        const reported = numberOr(event.max_layers, 0);
        this.layerLimitToast(reported > 0 ? reported : this.maxLayers);
        return;
      }
      case 'LayerMergeRefused':
        this.pendingMerge = null;
        this.showToast(this.environment.translate(`canvas.mergeRefused.${String(event.reason)}`), 'layer-merge');
        return;
      case 'SelectionChanged':
        this.set({
          hasSelection: event.has_selection === true,
          hasClipboard: event.has_clipboard === true,
          ...(event.has_selection === true ? {} : { selectionTool: 'none' as const }),
        });
        return;
      case 'AnimationAssistLoaded':
        this.set({ animation: loadedAnimation(event), playhead: null });
        return;
      case 'AnimationFrameChanged':
        this.set({ playhead: numberOr(event.index, 0) });
        return;
      case 'AnimationPlaybackStopped':
        this.set({ animation: { ...state.animation, playing: false }, playhead: null });
        return;
      case 'BrushPreviewRendered':
        this.previews.rendered(event);
        return;
      case 'SharePreviewFrame':
        this.captures.captureFrame(event.base64);
        return;
      case 'Error': {
        log(`[ENGINE] error: ${String(event.message)}`);
        const missing = UNAVAILABLE_COMMAND.exec(String(event.message))?.[1];
        if (missing !== undefined && BACKGROUND_REQUESTS.has(missing)) {
          // Nobody asked for these: the user is not told, and this engine is not asked again.
          this.unavailable.add(missing);
          if (missing === 'RenderSharePreview') this.captures.abandonCapture();
          if (missing === 'RenderBrushPreview') this.previews.rejectAll(PREVIEWS_UNAVAILABLE);
          return;
        }
        // A failed still export ends in the export status pill, not in a second notice.
        if (String(event.message).startsWith('export')) return;
        this.showToast(
          this.environment.translate('canvas.toast.engineError', { message: String(event.message) }),
          'engine-error',
        );
        return;
      }
      default:
        return;
    }
  }

  private projectLoaded(event: EngineEvent): void {
    const state = this.state;
    const { library, log, transition } = this.environment;
    if (event.path !== library.projectFilePath(state.projectId)) return;
    if (event.ok !== true) {
      log(`[ENGINE] project load failed: ${String(event.error)}`);
      transition.release();
      return;
    }
    const { patch, settings } = loadedProjectPatch(state, event, this.environment.engineBuild);
    this.set(patch);
    if (settings) {
      this.sendSettings(settings, state.settings);
      this.sendBrushRender();
    }
  }

  private layersChanged(event: EngineEvent): void {
    const layers = parseLayers(event.layers_json);
    if (!layers) return;
    const state = this.state;
    let active = typeof event.active_layer_id === 'string' ? event.active_layer_id : state.activeLayerId;
    const merge = this.pendingMerge;
    if (merge && !layers.some((layer) => layer.id === merge.upper)) {
      this.pendingMerge = null;
      if (layers.some((layer) => layer.id === merge.lower) && active !== merge.lower) {
        active = merge.lower;
        this.send({ type: 'SetActiveLayer', id: merge.lower });
      }
    }
    this.set({ layers, activeLayerId: active });
    if (state.ready) this.saves.markDirty();
  }

  private colorPicked(event: EngineEvent): void {
    if (typeof event.color !== 'string') return;
    const state = this.state;
    if (event.preview === true) {
      this.set({
        color: event.color,
        loupe: { x: numberOr(event.x, 0), y: numberOr(event.y, 0), color: event.color, previous: this.colorBeforePick },
      });
      return;
    }
    this.set({ color: event.color, colorHistory: pushColor(state.colorHistory, event.color), loupe: null });
    if (state.toolMode === 'pick') this.setToolMode('draw');
  }

  private layerLimitToast(count: number): void {
    this.showToast(this.environment.translate('canvas.layerLimit', { count }), 'layer-limit');
  }

  // ── configuration sent to the engine ───────────────────────────────────────────────────────

  private sendBrushRender(): void {
    const state = this.state;
    this.send({ type: 'SetBrushRender', config: getCanvasBrushRender(state.brushId, state.brushOverrides.render) });
    this.send({ type: 'SetAnimationParams', ...animationParamsOf(state) });
  }

  private sendPerfFlags(): void {
    this.send({ type: 'SetPerfFlags', disable_blur_passes: true, group_blur_passes: false, stats: true });
  }

  private sendSettings(next: CanvasSettings, previous: CanvasSettings): void {
    if (next.drawGuide !== previous.drawGuide) this.send({ type: 'SetDrawGuide', mode: next.drawGuide });
    if (!sameSymmetry(next.symmetry, previous.symmetry)) {
      this.send({ type: 'SetSymmetry', ...next.symmetry });
    }
    if (next.pressureSensitivity !== previous.pressureSensitivity) {
      this.send({ type: 'SetPressureSensitivity', sensitivity: next.pressureSensitivity });
    }
    if (next.pauseAnimations !== previous.pauseAnimations) {
      this.send({ type: 'SetAnimationsPaused', paused: next.pauseAnimations });
    }
  }

  // ── tools ──────────────────────────────────────────────────────────────────────────────────

  setToolMode(mode: ToolMode): void {
    const state = this.state;
    if (state.toolMode === mode) return;
    // The loupe shows the colour the eyedropper started from under the sampled one.
    if (mode === 'pick') this.colorBeforePick = state.color;
    this.set({ toolMode: mode, loupe: null });
    this.send({ type: 'SetToolMode', mode });
  }

  /** A tile click: the active mode's tile turns it off. */
  toggleToolMode(mode: Exclude<ToolMode, 'draw'>): void {
    this.setToolMode(this.state.toolMode === mode ? 'draw' : mode);
  }

  selectBrushTool(): void {
    this.set({ eraser: false });
    this.setToolMode('draw');
  }

  selectEraser(): void {
    this.set({ eraser: true });
    this.setToolMode('draw');
  }

  setOpenPanel(panel: OpenPanel): void {
    this.set({ openPanel: panel });
    this.captures.setSharePreviewsBusy(panel === 'export');
  }

  setBrushesTab(tab: BrushesTab): void {
    this.set({ brushesTab: tab });
  }

  /** The brush button: the picker, or the eraser's settings; the right dock unfolds for it. */
  showCurrentBrush(): void {
    this.set({ brushesTab: this.state.eraser ? 'settings' : 'brushes', dockCollapsed: false });
  }

  setPanelsHidden(hidden: boolean): void {
    this.set({ panelsHidden: hidden });
  }

  setDockCollapsed(collapsed: boolean): void {
    this.set({ dockCollapsed: collapsed });
  }

  undo(): void {
    this.send({ type: 'Undo' });
  }

  redo(): void {
    this.send({ type: 'Redo' });
  }

  setColorCardOpen(open: boolean): void {
    this.set({ colorCardOpen: open });
  }

  setShortcutsOpen(open: boolean): void {
    this.set({ shortcutsOpen: open });
  }

  closeHiddenLayerDialog(): void {
    this.set({ hiddenLayerId: null });
  }

  /** Shows the hidden layer the stroke was refused on, and closes the dialog. */
  showHiddenLayer(): void {
    const id = this.state.hiddenLayerId;
    if (id !== null) this.setLayerVisibility(id, true);
    this.set({ hiddenLayerId: null });
  }

  /** Applies a key of the workspace; false lets the key through. */
  applyShortcut(shortcut: WorkspaceShortcut): boolean {
    const state = this.state;
    switch (shortcut.kind) {
      case 'tool':
        if (shortcut.tool === 'brush') this.selectBrushTool();
        else if (shortcut.tool === 'eraser') this.selectEraser();
        else this.setToolMode(shortcut.tool === 'eyedropper' ? 'pick' : shortcut.tool);
        return true;
      case 'size':
        this.selectWidth(stepStrokeSize(state.size, shortcut.direction));
        return true;
      case 'opacity':
        this.selectOpacity(shortcut.opacity);
        return true;
      case 'newLayer':
        this.addLayer();
        return true;
      case 'deleteSelection':
        if (!state.hasSelection) return false;
        this.deleteSelection();
        return true;
      case 'toggleUi':
        this.setPanelsHidden(!state.panelsHidden);
        return true;
      case 'help':
        this.setShortcutsOpen(true);
        return true;
      case 'closeHelp':
        if (!state.shortcutsOpen) return false;
        this.setShortcutsOpen(false);
        return true;
    }
  }

  // ── panel handlers ─────────────────────────────────────────────────────────────────────────

  selectColor(color: string): void {
    this.set({ color, colorHistory: pushColor(this.state.colorHistory, color) });
  }

  selectWidth(size: number): void {
    if (Number.isFinite(size)) this.set({ size: Math.min(STROKE_SIZE_MAX, Math.max(STROKE_SIZE_MIN, size)) });
  }

  selectOpacity(opacity: number): void {
    if (Number.isFinite(opacity)) this.set({ opacity: Math.min(1, Math.max(OPACITY_MIN, opacity)) });
  }

  selectBrush(brushId: string): void {
    const state = this.state;
    if (!findBrush(brushId)) return;
    this.set({
      brushId,
      eraser: false,
      recentBrushes: pushRecentBrush(state.recentBrushes, brushId),
      brushOverrides: state.savedBrushSettings[brushId] ?? {},
      brushAnimation: brushAnimationOf(brushId),
    });
    if (state.toolMode !== 'draw') this.setToolMode('draw');
    this.saves.markDirty();
    this.sendBrushRender();
  }

  private changeOverrides(next: BrushOverrides): void {
    const state = this.state;
    this.set({ brushOverrides: next, savedBrushSettings: { ...state.savedBrushSettings, [state.brushId]: next } });
    this.saves.markDirty();
    this.sendBrushRender();
  }

  changeBrushRenderOverrides(patch: BrushRenderOverrides): void {
    const overrides = this.state.brushOverrides;
    this.changeOverrides({ ...overrides, render: mergeRenderPatch(overrides.render, patch) });
  }

  changeAnimationOverrides(patch: Partial<BrushAnimation>): void {
    const overrides = this.state.brushOverrides;
    this.changeOverrides({ ...overrides, animation: { ...overrides.animation, ...patch } });
  }

  setEraserHardness(hardness: number): void {
    if (!Number.isFinite(hardness)) return;
    const clamped = Math.min(1, Math.max(0, hardness));
    this.set({ eraserHardness: clamped });
    this.send({ type: 'SetEraserHardness', hardness: clamped });
  }

  addLayer(): void {
    const limit = this.maxLayers;
    if (this.state.layers.length >= limit) {
      this.layerLimitToast(limit);
      return;
    }
    this.send({ type: 'AddLayer' });
  }

  deleteLayer(id: string): void {
    this.send({ type: 'DeleteLayer', id });
  }

  setActiveLayer(id: string): void {
    this.set({ activeLayerId: id });
    this.send({ type: 'SetActiveLayer', id });
  }

  reorderLayer(from: number, to: number): void {
    this.send({ type: 'ReorderLayer', from, to });
  }

  setLayerVisibility(id: string, visible: boolean): void {
    this.send({ type: 'SetLayerVisibility', id, visible });
  }

  setLayerOpacity(id: string, opacity: number): void {
    this.send({ type: 'SetLayerOpacity', id, opacity });
  }

  setLayerBlendMode(id: string, mode: BlendMode): void {
    this.send({ type: 'SetLayerBlendMode', id, mode });
  }

  renameLayer(id: string, name: string): void {
    this.send({ type: 'RenameLayer', id, name });
  }

  duplicateLayer(id: string): void {
    this.send({ type: 'DuplicateLayer', id });
  }

  mergeLayerDown(id: string): void {
    const layers = this.state.layers;
    const index = layers.findIndex((layer) => layer.id === id);
    const lower = index > 0 ? layers[index - 1] : undefined;
    this.pendingMerge = lower ? { upper: id, lower: lower.id } : null;
    this.send({ type: 'MergeLayerDown', id });
  }

  setLayerLocked(id: string, locked: boolean): void {
    this.send({ type: 'SetLayerLocked', id, locked });
  }

  setLayerAnimation(id: string, strength: number, speed: number): void {
    this.send({ type: 'SetLayerAnimation', id, strength, speed });
  }

  setBackground(background: Background): void {
    this.set({ background });
    this.send({ type: 'SetBackgroundColor', color: backgroundCommandColor(background), record: this.backgroundSent });
    this.backgroundSent = true;
  }

  changeSettings(settings: CanvasSettings): void {
    const state = this.state;
    const previous = state.settings;
    this.set({ settings });
    this.sendSettings(settings, previous);
    if (settings.pencilOnly !== previous.pencilOnly) this.environment.storeSetting('canvas-pencil-only', settings.pencilOnly);
    if (settings.rotateCanvas !== previous.rotateCanvas) this.environment.storeSetting('canvas-rotate', settings.rotateCanvas);
    if (settings.pauseAnimations !== previous.pauseAnimations) {
      this.showToast(
        this.environment.translate(settings.pauseAnimations ? 'canvas.toast.animationsPaused' : 'canvas.toast.animationsResumed'),
        'pause-animations',
      );
    }
    const persisted =
      settings.drawGuide !== previous.drawGuide ||
      settings.pressureSensitivity !== previous.pressureSensitivity ||
      !sameSymmetry(settings.symmetry, previous.symmetry);
    if (persisted && settingsDifferFromSaved(settings, state.savedSettings)) this.saves.markDirty();
  }

  /** The user's change: the project file keeps the frame-by-frame settings, so they are saved. */
  changeAnimation(animation: AnimationState): void {
    const changesFile = storedAnimationDiffers(animation, this.state.animation);
    this.applyAnimation(animation);
    if (changesFile) this.saves.markDirty();
  }

  private applyAnimation(animation: AnimationState): void {
    const next = animation.enabled ? animation : { ...animation, playing: false };
    this.set({ animation: next, ...(next.playing ? {} : { playhead: null }) });
    this.send({
      type: 'SetAnimationMode',
      enabled: next.enabled,
      playing: next.playing,
      fps: next.fps,
      onion_prev: next.onionFrames,
      onion_next: next.onionFrames,
      onion_opacity: next.onionOpacity,
      color_tint: next.colorTint,
      loop_mode: next.loopMode,
    });
    this.captures.refreshFrameThumbnails();
  }

  importImage(base64: string, width: number, height: number, uri: string): void {
    if (!(width > 0 && height > 0)) return;
    const state = this.state;
    const box = importPlacement({ width: state.canvasWidth, height: state.canvasHeight }, { width, height });
    this.set({ importingImage: true, openPanel: null });
    this.send({ type: 'ImportImage', id: this.environment.randomId(), base64, uri, ...box });
  }

  commitImportedImage(): void {
    this.set({ importingImage: false });
    this.send({ type: 'CommitImportedImage' });
  }

  cancelImportedImage(): void {
    this.set({ importingImage: false });
    this.send({ type: 'CancelImportedImage' });
  }

  rotateImportedImage(direction: 1 | -1): void {
    this.send({ type: 'TransformImportedImageBy', scale_factor: 1, rotation_delta: (direction * Math.PI) / 2, dx: 0, dy: 0 });
  }

  copySelection(): void {
    this.send({ type: 'CopySelection' });
    this.showToast(this.environment.translate('canvas.toast.copied'), 'selection-clipboard');
  }

  cutSelection(): void {
    this.send({ type: 'CutSelection' });
    this.showToast(this.environment.translate('canvas.toast.cut'), 'selection-clipboard');
  }

  pasteClipboard(): void {
    this.send({ type: 'PasteClipboard' });
    this.showToast(this.environment.translate('canvas.toast.pasted'), 'selection-clipboard');
  }

  chooseSelectionTool(tool: Exclude<SelectionTool, 'none'>): void {
    const next: SelectionTool = this.state.selectionTool === tool ? 'none' : tool;
    this.set({ selectionTool: next });
    this.send({ type: 'SetSelectionTool', tool: next === 'none' ? 'move' : next });
  }

  /** The lasso bar's "done": the selection is committed and drawing resumes. */
  finishLasso(): void {
    if (this.state.hasSelection) this.clearSelection();
    this.setToolMode('draw');
  }

  clearSelection(): void {
    this.send({ type: 'ClearSelection' });
  }

  deleteSelection(): void {
    this.send({ type: 'DeleteSelection' });
  }

  showToast(text: string, id?: string): void {
    this.toastSerial += 1;
    this.set({ toasts: withToast(this.state.toasts, { serial: this.toastSerial, text, ...(id !== undefined ? { id } : {}) }) });
  }

  dismissToast(serial: number): void {
    this.set({ toasts: this.state.toasts.filter((toast) => toast.serial !== serial) });
  }

  requestBrushPreview(request: BrushPreviewRequest): Promise<string[]> {
    return this.previews.request(request);
  }
}
