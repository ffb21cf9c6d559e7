/**
 * Binds one canvas element to the engine client: hands its surface to the worker, keeps the
 * camera, turns DOM input into engine commands and packed samples (through `CanvasInput`), and
 * keeps the cursor ring in step.
 */

import {
  autoFit,
  FIT_MARGIN,
  KEY_ZOOM_STEP,
  setCameraCommand,
  type Camera,
  type CanvasSize,
  type Insets,
} from './camera';
import {
  CanvasInput,
  type GestureMode,
  type InputOutput,
  type InputProperties,
  type PointerKind,
  type PointerRecord,
} from './canvasInput';
import { parseLoadedProjectMeta } from '../library/projectMeta';
import { brushCursor } from './cursor';
import type { EngineEvent, EngineListener, StrokeConfig } from './engineClient';
import { isEditableTarget, shortcutFor } from './shortcuts';
import { FLOATS_PER_SAMPLE } from './touchSamples';
import type { ViewCommand } from './workspace';

/** What the controller needs of the engine client. */
export interface ControllerEngine {
  readonly currentStrokeConfig: StrokeConfig;
  beginView(): void;
  startView(
    canvasWidth: number,
    canvasHeight: number,
    canvas: OffscreenCanvas,
    gpuSize: { width: number; height: number },
    viewSize: { width: number; height: number },
    initialCommands: readonly string[],
  ): void;
  endView(): void;
  sendCommand(json: string): void;
  sendTouches(data: Float32Array<ArrayBuffer>): void;
  setListener(listener: EngineListener | null): void;
  emitLocal(events: EngineEvent[]): void;
}

export interface CursorRing {
  x: number;
  y: number;
  diameter: number;
}

export interface KeyTarget {
  addEventListener(type: 'keydown' | 'keyup', listener: (event: KeyboardEvent) => void): void;
  removeEventListener(type: 'keydown' | 'keyup', listener: (event: KeyboardEvent) => void): void;
}

export interface ControllerEnvironment {
  keyTarget: KeyTarget;
  devicePixelRatio(): number;
  observeResize(element: HTMLCanvasElement, callback: (width: number, height: number) => void): () => void;
  fitInsets(): Insets;
  workspaceTool(): string | undefined;
  observeCursorInputs(callback: () => void): () => void;
  onCameraChange(camera: Camera): void;
  observeViewCommands(callback: (command: ViewCommand) => void): () => void;
  cursor: {
    setCss(name: string): void;
    setRing(ring: CursorRing | null): void;
  };
}

export interface ControllerProperties {
  tapUndoEnabled: boolean;
  tapRedoEnabled: boolean;
  gestureMode: GestureMode;
  pencilOnly: boolean;
  onEngineEvent?: ((events: EngineEvent[]) => void) | undefined;
}

const DEFAULT_PROPERTIES: ControllerProperties = {
  tapUndoEnabled: true,
  tapRedoEnabled: true,
  gestureMode: 'camera',
  pencilOnly: false,
};
const WHEEL_LINE_PX = 16;
const DOM_DELTA_LINE = 1;
const DOM_DELTA_PAGE = 2;
const INITIAL_SAMPLE_CAPACITY = 64 * FLOATS_PER_SAMPLE;

function pointerKind(type: string): PointerKind {
  if (type === 'pen') return 'pen';
  if (type === 'touch') return 'touch';
  return 'mouse';
}

/** The canvas size a loaded project's metadata names, when it names a usable one. */
function loadedCanvasSize(event: EngineEvent): CanvasSize | undefined {
  const canvas = parseLoadedProjectMeta(typeof event.meta_json === 'string' ? event.meta_json : '')?.canvas;
  return canvas && canvas.width >= 1 && canvas.height >= 1 ? canvas : undefined;
}

interface PointerEventFields {
  pointerId: number;
  pointerType: string;
  clientX: number;
  clientY: number;
  pressure: number;
  buttons: number;
  timeStamp: number;
  altitudeAngle?: number;
  azimuthAngle?: number;
  getCoalescedEvents?: () => PointerEventFields[];
}

export class CanvasController {
  private properties: ControllerProperties = DEFAULT_PROPERTIES;
  private readonly input: CanvasInput;
  private element: HTMLCanvasElement | null = null;
  private rect = { left: 0, top: 0 };
  private started = false;
  private samples = new Float32Array(INITIAL_SAMPLE_CAPACITY);
  private sampleCount = 0;
  private lastPointer: { x: number; y: number; kind: PointerKind } | null = null;
  // Pointers whose moves arrive as raw updates: their later, frame-aligned pointermove repeats
  // the same positions and is skipped.
  private readonly rawPointers = new Set<number>();

  constructor(
    private readonly engine: ControllerEngine,
    // The size the view was opened with; a loaded project brings its own.
    private canvasSize: CanvasSize,
    private readonly environment: ControllerEnvironment,
  ) {
    this.input = new CanvasInput(
      (output) => this.handleOutput(output),
      (): InputProperties => this.properties,
    );
  }

  get camera(): Camera {
    return this.input.camera;
  }

  update(properties: Partial<ControllerProperties>): void {
    this.properties = { ...DEFAULT_PROPERTIES, ...properties };
  }

  attach(element: HTMLCanvasElement): () => void {
    this.element = element;
    this.started = false;
    this.engine.beginView();
    this.engine.setListener((events) => {
      const loaded = events.find((event) => event.type === 'ProjectLoaded');
      if (loaded) {
        this.canvasSize = loadedCanvasSize(loaded) ?? this.canvasSize;
        this.input.fit(this.canvasSize, this.environment.fitInsets());
        this.refreshCursor();
      }
      this.properties.onEngineEvent?.(events);
    });

    const stopResize = this.environment.observeResize(element, (width, height) =>
      this.resized(element, width, height),
    );
    const stopCursorInputs = this.environment.observeCursorInputs(() => this.refreshCursor());
    const stopViewCommands = this.environment.observeViewCommands((command) => this.viewCommand(command));

    const listeners: [string, (event: Event) => void, AddEventListenerOptions?][] = [
      ['pointerdown', (event) => this.pointerDown(event as unknown as PointerEvent)],
      // Raw updates come as soon as the browser has the move, not at the page's next frame; where
      // there are none, pointermove carries the moves.
      ['pointerrawupdate', (event) => this.pointerRawUpdate(event as unknown as PointerEvent)],
      ['pointermove', (event) => this.pointerMoveAligned(event as unknown as PointerEvent)],
      ['pointerup', (event) => this.pointerEnd(event as unknown as PointerEvent, false)],
      ['pointercancel', (event) => this.pointerEnd(event as unknown as PointerEvent, true)],
      ['lostpointercapture', (event) => this.pointerEnd(event as unknown as PointerEvent, true)],
      ['pointerleave', () => this.pointerLeave()],
      ['contextmenu', (event) => event.preventDefault()],
      ['wheel', (event) => this.wheel(event as WheelEvent), { passive: false }],
    ];
    for (const [type, listener, options] of listeners) element.addEventListener(type, listener, options);
    const keyDown = (event: KeyboardEvent) => this.keyDown(event);
    const keyUp = (event: KeyboardEvent) => this.keyUp(event);
    this.environment.keyTarget.addEventListener('keydown', keyDown);
    this.environment.keyTarget.addEventListener('keyup', keyUp);

    return () => {
      stopResize();
      stopCursorInputs();
      stopViewCommands();
      for (const [type, listener] of listeners) element.removeEventListener(type, listener);
      this.environment.keyTarget.removeEventListener('keydown', keyDown);
      this.environment.keyTarget.removeEventListener('keyup', keyUp);
      this.engine.setListener(null);
      this.engine.endView();
      this.element = null;
      this.started = false;
    };
  }

  private resized(element: HTMLCanvasElement, width: number, height: number): void {
    if (!(width > 0 && height > 0)) return;
    const ratio = this.environment.devicePixelRatio() || 1;
    const gpu = { width: Math.round(width * ratio), height: Math.round(height * ratio) };
    const rect = element.getBoundingClientRect();
    this.rect = { left: rect.left, top: rect.top };
    this.input.setView({ width, height });
    if (this.started) {
      this.sendCommand({ type: 'Resize', width: gpu.width, height: gpu.height, view_width: width, view_height: height });
      return;
    }
    // The first size places the camera silently: it travels as the view's initial command.
    this.started = true;
    const camera = autoFit({ width, height }, this.canvasSize, FIT_MARGIN, this.environment.fitInsets());
    this.input.place(camera);
    this.engine.startView(
      this.canvasSize.width,
      this.canvasSize.height,
      element.transferControlToOffscreen(),
      gpu,
      { width, height },
      [JSON.stringify(setCameraCommand(camera))],
    );
    this.environment.onCameraChange(camera);
    this.refreshCursor();
  }

  private handleOutput(output: InputOutput): void {
    switch (output.kind) {
      case 'touch':
        this.pushSample(output.phase, output.x, output.y, output.pressure, output.tilt, output.azimuth);
        return;
      case 'beginStroke': {
        const config = this.engine.currentStrokeConfig;
        this.sendCommand({
          type: 'BeginStroke',
          x: output.x,
          y: output.y,
          pressure: output.pressure,
          tilt: output.tilt,
          azimuth: output.azimuth,
          color: config.color,
          width: config.strokeWidth,
          opacity: config.opacity,
          brush_id: config.brushId,
          is_eraser: config.isEraser || output.eraser,
        });
        return;
      }
      case 'command':
        this.sendCommand(output.command);
        if (output.command.type === 'SetCamera') this.environment.onCameraChange(this.input.camera);
        return;
      case 'historyGesture':
        this.flushSamples();
        this.engine.emitLocal([{ type: 'HistoryGesture', action: output.action }]);
        return;
    }
  }

  /** Samples gathered so far go first, so commands and samples keep the order they happened in. */
  private sendCommand(command: { type: string; [field: string]: unknown }): void {
    if (!this.started) return;
    this.flushSamples();
    this.engine.sendCommand(JSON.stringify(command));
  }

  private pushSample(...values: [number, number, number, number, number, number]): void {
    if (this.sampleCount + FLOATS_PER_SAMPLE > this.samples.length) {
      const grown = new Float32Array(this.samples.length * 2);
      grown.set(this.samples);
      this.samples = grown;
    }
    this.samples.set(values, this.sampleCount);
    this.sampleCount += FLOATS_PER_SAMPLE;
  }

  private flushSamples(): void {
    if (this.sampleCount === 0) return;
    // The packed array is transferred to the worker, so each message needs its own buffer.
    const packed = this.samples.slice(0, this.sampleCount);
    this.sampleCount = 0;
    this.engine.sendTouches(packed);
  }

  private record(event: PointerEventFields): PointerRecord {
    return {
      id: event.pointerId,
      kind: pointerKind(event.pointerType),
      x: event.clientX - this.rect.left,
      y: event.clientY - this.rect.top,
      pressure: event.pressure,
      ...(event.altitudeAngle !== undefined ? { altitude: event.altitudeAngle } : {}),
      ...(event.azimuthAngle !== undefined ? { azimuth: event.azimuthAngle } : {}),
      buttons: event.buttons,
      time: event.timeStamp,
    };
  }

  private remember(record: PointerRecord): void {
    this.lastPointer = { x: record.x, y: record.y, kind: record.kind };
  }

  private pointerDown(event: PointerEvent): void {
    const element = this.element;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    this.rect = { left: rect.left, top: rect.top };
    try {
      element.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that cannot be captured still draws while it stays over the canvas.
    }
    event.preventDefault();
    const record = this.record(event);
    this.remember(record);
    this.input.pointerDown(record);
    this.afterInput();
  }

  private pointerRawUpdate(event: PointerEvent): void {
    this.rawPointers.add(event.pointerId);
    this.pointerMove(event);
  }

  private pointerMoveAligned(event: PointerEvent): void {
    if (!this.rawPointers.has(event.pointerId)) this.pointerMove(event);
  }

  private pointerMove(event: PointerEvent): void {
    const record = this.record(event);
    const coalesced = (event as PointerEventFields).getCoalescedEvents?.() ?? [];
    this.remember(record);
    this.input.pointerMove(record, coalesced.map((sample) => this.record(sample)));
    this.afterInput();
  }

  private pointerEnd(event: PointerEvent, cancelled: boolean): void {
    this.rawPointers.delete(event.pointerId);
    const record = this.record(event);
    if (cancelled) this.input.pointerCancel(record);
    else this.input.pointerUp(record);
    this.afterInput();
  }

  private pointerLeave(): void {
    this.lastPointer = null;
    this.environment.cursor.setRing(null);
  }

  private wheel(event: WheelEvent): void {
    event.preventDefault();
    const scale =
      event.deltaMode === DOM_DELTA_LINE
        ? WHEEL_LINE_PX
        : event.deltaMode === DOM_DELTA_PAGE
          ? (this.element?.clientHeight ?? 1)
          : 1;
    this.input.wheel({
      x: event.clientX - this.rect.left,
      y: event.clientY - this.rect.top,
      deltaX: event.deltaX * scale,
      deltaY: event.deltaY * scale,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
    });
    this.afterInput();
  }

  private keyApplies(event: KeyboardEvent): boolean {
    const element = this.element;
    if (!element || isEditableTarget(event.target)) return false;
    return element.getClientRects().length > 0;
  }

  private keyDown(event: KeyboardEvent): void {
    if (!this.keyApplies(event)) return;
    if (event.code === 'Space' || event.key === ' ') {
      event.preventDefault();
      this.input.setSpaceHeld(true);
      this.refreshCursor();
      return;
    }
    const shortcut = shortcutFor(event);
    if (!shortcut) return;
    event.preventDefault();
    if (shortcut === 'undo') this.sendCommand({ type: 'Undo' });
    else if (shortcut === 'redo') this.sendCommand({ type: 'Redo' });
    else if (shortcut === 'fit') this.input.fit(this.canvasSize, this.environment.fitInsets());
    else this.input.zoomBy(shortcut === 'zoomIn' ? KEY_ZOOM_STEP : 0.8);
    this.afterInput();
  }

  private keyUp(event: KeyboardEvent): void {
    if (!(event.code === 'Space' || event.key === ' ') || !this.keyApplies(event)) return;
    event.preventDefault();
    this.input.setSpaceHeld(false);
    this.refreshCursor();
  }

  private viewCommand(command: ViewCommand): void {
    switch (command) {
      case 'fit':
        this.input.fit(this.canvasSize, this.environment.fitInsets());
        break;
      case 'zoomIn':
        this.input.zoomBy(KEY_ZOOM_STEP);
        break;
      case 'zoomOut':
        this.input.zoomBy(1 / KEY_ZOOM_STEP);
        break;
      case 'actualSize':
        this.input.setZoom(1);
        break;
      case 'resetRotation':
        this.input.resetRotation();
        break;
    }
    this.refreshCursor();
  }

  private afterInput(): void {
    this.flushSamples();
    this.refreshCursor();
  }

  private refreshCursor(): void {
    const config = this.engine.currentStrokeConfig;
    const cursor = brushCursor({
      tool: this.environment.workspaceTool() ?? (config.isEraser ? 'eraser' : 'brush'),
      strokeWidth: config.strokeWidth,
      scale: this.input.camera.scale,
      spaceHeld: this.input.isSpaceHeld,
      panning: this.input.isPanning,
      gestureMode: this.properties.gestureMode,
    });
    this.environment.cursor.setCss(cursor.css);
    const pointer = this.lastPointer;
    this.environment.cursor.setRing(
      cursor.ring !== null && pointer && pointer.kind !== 'touch'
        ? { x: pointer.x, y: pointer.y, diameter: cursor.ring }
        : null,
    );
  }
}
