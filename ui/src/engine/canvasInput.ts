/**
 * Turns pointer, wheel and view requests into engine input: strokes from pens, mice and single
 * fingers, camera moves from panning, pinching and the wheel, and undo/redo from finger taps.
 * It knows nothing about the DOM; the controller feeds it pointer records.
 */

import {
  autoFit,
  FIT_MARGIN,
  INITIAL_CAMERA,
  panBy,
  rotateAt,
  setCameraCommand,
  zoomAt,
  type Camera,
  type CanvasSize,
  type Insets,
  type ViewSize,
} from './camera';
import { TouchPhase } from './touchSamples';

export type PointerKind = 'pen' | 'touch' | 'mouse';
export type GestureMode = 'camera' | 'image' | 'selection';

export const BUTTON_PRIMARY = 1;
export const BUTTON_MIDDLE = 4;
export const BUTTON_PEN_ERASER = 32;
export const TAP_SLOP_PX = 12;
export const TAP_TIME_MS = 300;
export const WHEEL_ZOOM_RATE = 0.01;

export interface PointerRecord {
  id: number;
  kind: PointerKind;
  /** CSS pixels from the canvas element's top-left corner. */
  x: number;
  y: number;
  pressure: number;
  altitude?: number;
  azimuth?: number;
  buttons: number;
  /** Event time stamp, milliseconds. */
  time: number;
}

export interface InputProperties {
  tapUndoEnabled: boolean;
  tapRedoEnabled: boolean;
  gestureMode: GestureMode;
  pencilOnly: boolean;
}

export interface SampleValues {
  pressure: number;
  tilt: number;
  azimuth: number;
}

export interface EngineCommandObject {
  type: string;
  [field: string]: unknown;
}

export type InputOutput =
  | ({ kind: 'beginStroke'; x: number; y: number; eraser: boolean } & SampleValues)
  | ({ kind: 'touch'; phase: TouchPhase; x: number; y: number } & SampleValues)
  | { kind: 'command'; command: EngineCommandObject }
  | { kind: 'historyGesture'; action: 'undo' | 'redo' };

export interface WheelInput {
  x: number;
  y: number;
  /** Deltas in CSS pixels (lines and pages already converted). */
  deltaX: number;
  deltaY: number;
  ctrlKey: boolean;
  shiftKey: boolean;
}

export function sampleValues(record: PointerRecord): SampleValues {
  return {
    pressure: record.pressure > 0 ? Math.min(record.pressure, 1) : 0.5,
    tilt: record.altitude ?? Math.PI / 2,
    azimuth: record.azimuth ?? 0,
  };
}

interface TrackedTouch {
  x: number;
  y: number;
  startX: number;
  startY: number;
}

interface TwoFingerMeasure {
  fx: number;
  fy: number;
  distance: number;
  angle: number;
}

interface TapRecord {
  start: number;
  count: number;
  spoiled: boolean;
}

/** An angle difference in (-pi, pi]. */
function normalizeAngle(angle: number): number {
  let result = angle;
  while (result <= -Math.PI) result += 2 * Math.PI;
  while (result > Math.PI) result -= 2 * Math.PI;
  return result;
}

const NO_SAMPLE: SampleValues = { pressure: 0, tilt: 0, azimuth: 0 };

export class CanvasInput {
  private cam: Camera = INITIAL_CAMERA;
  private view: ViewSize = { width: 1, height: 1 };
  private drawing: { id: number; kind: PointerKind } | null = null;
  private panning: { id: number; x: number; y: number } | null = null;
  private spaceHeld = false;
  private readonly touches = new Map<number, TrackedTouch>();
  private twoFinger: TwoFingerMeasure | null = null;
  private tap: TapRecord | null = null;

  constructor(
    private readonly emit: (output: InputOutput) => void,
    private readonly readProperties: () => InputProperties,
  ) {}

  get camera(): Camera {
    return this.cam;
  }

  get isPanning(): boolean {
    return this.panning !== null;
  }

  get isSpaceHeld(): boolean {
    return this.spaceHeld;
  }

  setView(view: ViewSize): void {
    this.view = view;
  }

  fit(canvas: CanvasSize, insets: Insets): void {
    this.setCamera(autoFit(this.view, canvas, FIT_MARGIN, insets));
  }

  zoomBy(factor: number): void {
    this.setCamera(zoomAt(this.cam, this.view, factor, this.view.width / 2, this.view.height / 2));
  }

  setZoom(scale: number): void {
    this.zoomBy(scale / this.cam.scale);
  }

  resetRotation(): void {
    this.setCamera(
      rotateAt(this.cam, this.view, -this.cam.rotation, this.view.width / 2, this.view.height / 2),
    );
  }

  /** Sets the camera without telling the engine (the caller sends it). */
  place(camera: Camera): void {
    this.cam = camera;
  }

  setSpaceHeld(held: boolean): void {
    this.spaceHeld = held;
  }

  pointerDown(record: PointerRecord): void {
    if (record.kind === 'touch') {
      this.touchDown(record);
      return;
    }
    const mouse = record.kind === 'mouse';
    if (
      mouse &&
      (record.buttons & BUTTON_MIDDLE || (record.buttons & BUTTON_PRIMARY && this.spaceHeld))
    ) {
      this.panning = { id: record.id, x: record.x, y: record.y };
      return;
    }
    if (record.kind === 'pen' || (mouse && record.buttons & BUTTON_PRIMARY)) {
      // A pen wins over a finger that is drawing.
      if (this.drawing?.kind === 'touch') this.cancelDrawing();
      if (this.drawing) return;
      this.drawing = { id: record.id, kind: record.kind };
      this.emit({
        kind: 'beginStroke',
        x: record.x,
        y: record.y,
        ...sampleValues(record),
        eraser: record.kind === 'pen' && (record.buttons & BUTTON_PEN_ERASER) !== 0,
      });
    }
  }

  pointerMove(record: PointerRecord, coalesced: readonly PointerRecord[] = []): void {
    if (this.panning?.id === record.id) {
      const dx = record.x - this.panning.x;
      const dy = record.y - this.panning.y;
      this.panning = { id: record.id, x: record.x, y: record.y };
      this.setCamera(panBy(this.cam, dx, dy));
      return;
    }
    if (record.kind === 'touch' && this.touches.has(record.id)) this.touchMove(record);
    if (this.drawing?.id !== record.id || this.twoFinger) return;
    for (const sample of coalesced.length > 0 ? coalesced : [record]) {
      this.emit({ kind: 'touch', phase: TouchPhase.Move, x: sample.x, y: sample.y, ...sampleValues(sample) });
    }
  }

  pointerUp(record: PointerRecord): void {
    if (this.panning?.id === record.id) this.panning = null;
    if (this.drawing?.id === record.id) {
      this.drawing = null;
      this.emit({ kind: 'touch', phase: TouchPhase.End, x: 0, y: 0, ...NO_SAMPLE });
    }
    if (record.kind === 'touch') this.touchRelease(record, false);
  }

  pointerCancel(record: PointerRecord): void {
    if (this.panning?.id === record.id) this.panning = null;
    if (this.drawing?.id === record.id) this.cancelDrawing();
    if (record.kind === 'touch') this.touchRelease(record, true);
  }

  wheel(input: WheelInput): void {
    if (input.ctrlKey) {
      const factor = Math.exp(WHEEL_ZOOM_RATE * -input.deltaY);
      const mode = this.readProperties().gestureMode;
      if (mode === 'camera') this.setCamera(zoomAt(this.cam, this.view, factor, input.x, input.y));
      else this.emitTransform(mode, factor, 0, 0, 0);
      return;
    }
    if (input.shiftKey && input.deltaX === 0) this.setCamera(panBy(this.cam, -input.deltaY, 0));
    else this.setCamera(panBy(this.cam, -input.deltaX, -input.deltaY));
  }

  private setCamera(camera: Camera): void {
    this.cam = camera;
    this.emit({ kind: 'command', command: { ...setCameraCommand(camera) } });
  }

  private cancelDrawing(): void {
    this.drawing = null;
    this.emit({ kind: 'touch', phase: TouchPhase.Cancel, x: 0, y: 0, ...NO_SAMPLE });
  }

  private emitTransform(mode: GestureMode, scale: number, rotation: number, dx: number, dy: number): void {
    const type = mode === 'image' ? 'TransformImportedImageBy' : 'TransformSelectionBy';
    this.emit({
      kind: 'command',
      command: { type, scale_factor: scale, rotation_delta: rotation, dx, dy },
    });
  }

  private measure(): TwoFingerMeasure | null {
    const [first, second] = this.touches.values();
    if (!first || !second) return null;
    const dx = second.x - first.x;
    const dy = second.y - first.y;
    return {
      fx: (first.x + second.x) / 2,
      fy: (first.y + second.y) / 2,
      distance: Math.hypot(dx, dy),
      angle: Math.atan2(dy, dx),
    };
  }

  private touchDown(record: PointerRecord): void {
    if (this.drawing?.kind === 'pen') return;
    if (this.touches.size === 0) this.tap = { start: record.time, count: 0, spoiled: false };
    this.touches.set(record.id, { x: record.x, y: record.y, startX: record.x, startY: record.y });
    if (this.tap) this.tap.count = Math.max(this.tap.count, this.touches.size);
    if (this.touches.size === 1) {
      if (this.readProperties().pencilOnly || this.drawing) return;
      this.drawing = { id: record.id, kind: 'touch' };
      this.emit({ kind: 'beginStroke', x: record.x, y: record.y, ...sampleValues(record), eraser: false });
      return;
    }
    if (this.drawing?.kind === 'touch') this.cancelDrawing();
    this.twoFinger = this.measure();
  }

  private touchMove(record: PointerRecord): void {
    const touch = this.touches.get(record.id);
    if (!touch) return;
    touch.x = record.x;
    touch.y = record.y;
    if (
      this.tap &&
      (Math.hypot(record.x - touch.startX, record.y - touch.startY) > TAP_SLOP_PX ||
        record.time - this.tap.start > TAP_TIME_MS)
    ) {
      this.tap.spoiled = true;
    }
    if (this.touches.size < 2) return;
    const next = this.measure();
    const last = this.twoFinger;
    this.twoFinger = next;
    if (!next || !last) return;
    const dx = next.fx - last.fx;
    const dy = next.fy - last.fy;
    const scale = last.distance === 0 ? 1 : next.distance / last.distance;
    const rotation = normalizeAngle(next.angle - last.angle);
    const mode = this.readProperties().gestureMode;
    if (mode !== 'camera') {
      this.emitTransform(mode, scale, rotation, dx, dy);
      return;
    }
    let camera = panBy(this.cam, dx, dy);
    camera = zoomAt(camera, this.view, scale, next.fx, next.fy);
    camera = rotateAt(camera, this.view, rotation, next.fx, next.fy);
    this.setCamera(camera);
  }

  private touchRelease(record: PointerRecord, cancelled: boolean): void {
    if (!this.touches.delete(record.id)) return;
    if (this.tap && (cancelled || record.time - this.tap.start > TAP_TIME_MS)) this.tap.spoiled = true;
    this.twoFinger = this.touches.size >= 2 ? this.measure() : null;
    if (this.touches.size > 0 || !this.tap) return;
    const tap = this.tap;
    this.tap = null;
    if (tap.spoiled) return;
    const properties = this.readProperties();
    if (tap.count === 2 && properties.tapUndoEnabled) this.historyGesture('undo');
    else if (tap.count === 3 && properties.tapRedoEnabled) this.historyGesture('redo');
  }

  private historyGesture(action: 'undo' | 'redo'): void {
    this.emit({ kind: 'command', command: { type: action === 'undo' ? 'Undo' : 'Redo' } });
    this.emit({ kind: 'historyGesture', action });
  }
}
