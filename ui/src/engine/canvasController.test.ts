import { describe, expect, it } from 'vitest';
import type { Camera } from './camera';
import { CanvasController, type ControllerEngine, type CursorRing, type KeyTarget } from './canvasController';
import { DEFAULT_STROKE_CONFIG, type EngineEvent, type EngineListener } from './engineClient';
import type { ViewCommand } from './workspace';

class FakeCanvas extends EventTarget {
  captured: number[] = [];
  getBoundingClientRect() {
    return { left: 10, top: 20 } as DOMRect;
  }
  getClientRects() {
    return [{}] as unknown as DOMRectList;
  }
  setPointerCapture(id: number) {
    this.captured.push(id);
  }
  transferControlToOffscreen() {
    return { offscreen: true } as unknown as OffscreenCanvas;
  }
  clientHeight = 600;
}

/** A DOM event carrying the given fields (also the read-only ones such as timeStamp). */
function domEvent(type: string, fields: Record<string, unknown>): Event {
  const event = new Event(type, { cancelable: true });
  for (const [name, value] of Object.entries(fields)) Object.defineProperty(event, name, { value });
  return event;
}

function pointerEvent(type: string, fields: Record<string, unknown>): Event {
  return domEvent(type, { pointerId: 1, pointerType: 'pen', pressure: 0.5, buttons: 1, ...fields });
}

function setup() {
  const sent: unknown[] = [];
  const started: unknown[][] = [];
  const local: EngineEvent[][] = [];
  let listener: EngineListener | null = null;
  let resize: ((width: number, height: number) => void) | undefined;
  let viewCommand: ((command: ViewCommand) => void) | undefined;
  const cameras: Camera[] = [];
  const rings: (CursorRing | null)[] = [];
  const keys = new EventTarget();
  const engine: ControllerEngine = {
    currentStrokeConfig: { ...DEFAULT_STROKE_CONFIG, strokeWidth: 10 },
    beginView: () => sent.push('beginView'),
    startView: (...args) => started.push(args),
    endView: () => sent.push('endView'),
    sendCommand: (json) => sent.push(JSON.parse(json)),
    sendTouches: (data) => sent.push(Array.from(data)),
    setListener: (next) => {
      listener = next;
    },
    emitLocal: (events) => local.push(events),
  };
  const controller = new CanvasController(engine, { width: 400, height: 300 }, {
    keyTarget: keys as unknown as KeyTarget,
    devicePixelRatio: () => 2,
    observeResize: (_element, callback) => {
      resize = callback;
      return () => {
        resize = undefined;
      };
    },
    fitInsets: () => ({ left: 0, top: 0, right: 0, bottom: 0 }),
    workspaceTool: () => 'brush',
    observeCursorInputs: () => () => undefined,
    onCameraChange: (camera) => cameras.push(camera),
    observeViewCommands: (callback) => {
      viewCommand = callback;
      return () => undefined;
    },
    cursor: { setCss: () => undefined, setRing: (ring) => rings.push(ring) },
  });
  const element = new FakeCanvas();
  const events: EngineEvent[][] = [];
  controller.update({ onEngineEvent: (batch) => events.push(batch) });
  const detach = controller.attach(element as unknown as HTMLCanvasElement);
  return {
    controller, element, sent, started, local, cameras, rings, keys, events, detach,
    resize: (w: number, h: number) => resize?.(w, h),
    deliver: (batch: EngineEvent[]) => listener?.(batch),
    viewCommand: (command: ViewCommand) => viewCommand?.(command),
    hasListener: () => listener !== null,
    take: () => sent.splice(0, sent.length),
  };
}

describe('CanvasController', () => {
  it('starts the view at the first size with the fitted camera, then only resizes', () => {
    const s = setup();
    expect(s.take()).toEqual(['beginView']);
    s.resize(0, 300);
    expect(s.started).toEqual([]);
    s.resize(800, 600);
    expect(s.started).toEqual([
      [400, 300, { offscreen: true }, { width: 1600, height: 1200 }, { width: 800, height: 600 }, [
        JSON.stringify({ type: 'SetCamera', translate_x: 200, translate_y: 150, scale: 1, rotation: 0 }),
      ]],
    ]);
    expect(s.cameras).toHaveLength(1);
    s.resize(1000, 700.4);
    expect(s.take()).toEqual([{ type: 'Resize', width: 2000, height: 1401, view_width: 1000, view_height: 700.4 }]);
    expect(s.controller.camera.tx).toBe(200);
  });

  it('refits once when a project loads and passes every batch on', () => {
    const s = setup();
    s.resize(800, 600);
    s.take();
    s.deliver([{ type: 'UndoRedoChanged' }]);
    expect(s.take()).toEqual([]);
    s.viewCommand('actualSize');
    s.viewCommand('zoomOut');
    s.take();
    s.deliver([{ type: 'ProjectLoaded' }]);
    expect(s.take()).toEqual([{ type: 'SetCamera', translate_x: 200, translate_y: 150, scale: 1, rotation: 0 }]);
    expect(s.events).toHaveLength(2);
  });

  it('fits the loaded project at its own size, not the one it was opened with, from then on', () => {
    const s = setup();
    s.resize(800, 600);
    s.take();
    const fitted = { type: 'SetCamera', translate_x: -200, translate_y: -500, scale: 0.355, rotation: 0 };
    s.deliver([{ type: 'ProjectLoaded', ok: true, meta_json: '{"title":"Tall","canvas":{"width":1200,"height":1600}}' }]);
    expect(s.take()).toEqual([fitted]);
    s.viewCommand('actualSize');
    s.take();
    s.viewCommand('fit');
    expect(s.take()).toEqual([fitted]);
    // A load that failed, or metadata without a usable size, keeps the size the view has.
    for (const meta of ['{}', '{"canvas":{"width":0,"height":1600}}', 'not json']) {
      s.deliver([{ type: 'ProjectLoaded', ok: false, meta_json: meta }]);
      expect(s.take()).toEqual([fitted]);
    }
  });

  it('draws: BeginStroke with the stroke configuration, then packed coalesced samples', () => {
    const s = setup();
    s.resize(800, 600);
    s.take();
    s.element.dispatchEvent(pointerEvent('pointerdown', { clientX: 60, clientY: 70, timeStamp: 1 }));
    const coalesced = [
      { pointerId: 1, pointerType: 'pen', clientX: 62, clientY: 71, pressure: 0.25, buttons: 1, timeStamp: 2 },
      { pointerId: 1, pointerType: 'pen', clientX: 64, clientY: 72, pressure: 0.75, buttons: 1, timeStamp: 3 },
    ];
    s.element.dispatchEvent(
      pointerEvent('pointermove', { clientX: 64, clientY: 72, timeStamp: 3, getCoalescedEvents: () => coalesced }),
    );
    s.element.dispatchEvent(pointerEvent('pointerup', { clientX: 64, clientY: 72, timeStamp: 4 }));
    const half = Math.PI / 2;
    const f = (v: number) => Math.fround(v);
    expect(s.take()).toEqual([
      {
        type: 'BeginStroke', x: 50, y: 50, pressure: 0.5, tilt: half, azimuth: 0,
        color: '#000000', width: 10, opacity: 1, brush_id: 'monoline', is_eraser: false,
      },
      [1, 52, 51, f(0.25), f(half), 0, 1, 54, 52, f(0.75), f(half), 0],
      [2, 0, 0, 0, 0, 0],
    ]);
    expect(s.element.captured).toEqual([1]);
    expect(s.rings.at(-1)).toEqual({ x: 54, y: 52, diameter: 10 });
  });

  it('takes moves from raw updates where the browser sends them, each move once', () => {
    const s = setup();
    s.resize(800, 600);
    s.element.dispatchEvent(pointerEvent('pointerdown', { clientX: 60, clientY: 70, timeStamp: 1 }));
    s.take();
    const move = (type: string, x: number) => pointerEvent(type, { clientX: x, clientY: 70, timeStamp: x });
    s.element.dispatchEvent(move('pointerrawupdate', 62));
    expect(s.take()).toEqual([[1, 52, 50, Math.fround(0.5), Math.fround(Math.PI / 2), 0]]);
    // The frame-aligned move repeats what the raw update delivered.
    s.element.dispatchEvent(move('pointermove', 62));
    expect(s.take()).toEqual([]);
    s.element.dispatchEvent(pointerEvent('pointerup', { clientX: 62, clientY: 70, timeStamp: 63 }));
    s.take();

    // A pointer that sends no raw updates still draws through pointermove.
    s.element.dispatchEvent(pointerEvent('pointerdown', { pointerId: 2, clientX: 60, clientY: 70, timeStamp: 70 }));
    s.take();
    s.element.dispatchEvent(pointerEvent('pointermove', { pointerId: 2, clientX: 64, clientY: 70, timeStamp: 71 }));
    expect(s.take()).toHaveLength(1);
  });

  it('handles keys and view commands, and detaches completely', () => {
    const s = setup();
    s.resize(800, 600);
    s.take();
    const redo = domEvent('keydown', {
      key: 'z', code: 'KeyZ', ctrlKey: true, metaKey: false, altKey: false, shiftKey: true,
    });
    s.keys.dispatchEvent(redo);
    expect(redo.defaultPrevented).toBe(true);
    s.viewCommand('zoomIn');
    expect(s.take()).toEqual([{ type: 'Redo' }, expect.objectContaining({ type: 'SetCamera', scale: 1.25 })]);
    s.detach();
    expect(s.take()).toEqual(['endView']);
    expect(s.hasListener()).toBe(false);
    s.element.dispatchEvent(pointerEvent('pointerdown', { clientX: 60, clientY: 70, timeStamp: 1 }));
    s.keys.dispatchEvent(domEvent('keydown', { key: 'y', code: 'KeyY', ctrlKey: true, metaKey: false, altKey: false, shiftKey: false }));
    expect(s.take()).toEqual([]);
  });
});
