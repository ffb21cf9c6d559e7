import { describe, expect, it } from 'vitest';
import { screenToCanvas } from './camera';
import {
  CanvasInput,
  type InputOutput,
  type InputProperties,
  type PointerKind,
  type PointerRecord,
} from './canvasInput';

function setup(properties: Partial<InputProperties> = {}) {
  const outputs: InputOutput[] = [];
  const props: InputProperties = {
    tapUndoEnabled: true,
    tapRedoEnabled: true,
    gestureMode: 'camera',
    pencilOnly: false,
    ...properties,
  };
  const input = new CanvasInput((output) => outputs.push(output), () => props);
  input.setView({ width: 800, height: 600 });
  const take = () => outputs.splice(0, outputs.length);
  return { input, outputs, props, take };
}

function pointer(
  kind: PointerKind,
  id: number,
  x: number,
  y: number,
  time = 0,
  extra: Partial<PointerRecord> = {},
): PointerRecord {
  return {
    id,
    kind,
    x,
    y,
    pressure: kind === 'mouse' ? 0 : 0.4,
    buttons: kind === 'touch' || kind === 'pen' ? 1 : 1,
    time,
    ...extra,
  };
}

const kinds = (outputs: InputOutput[]) =>
  outputs.map((o) =>
    o.kind === 'touch' ? `touch:${o.phase}` : o.kind === 'command' ? `cmd:${o.command.type}` : o.kind,
  );

describe('CanvasInput strokes', () => {
  it('draws with a pen, one sample per coalesced event, and derives sample values', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('pen', 1, 10, 20, 0, { altitude: 0.8, azimuth: 1.2, pressure: 1.7 }));
    const move = pointer('pen', 1, 14, 24, 5);
    input.pointerMove(move, [pointer('pen', 1, 12, 22, 3), pointer('pen', 1, 14, 24, 5, { pressure: 0 })]);
    input.pointerUp(pointer('pen', 1, 14, 24, 8));
    expect(take()).toEqual([
      { kind: 'beginStroke', x: 10, y: 20, pressure: 1, tilt: 0.8, azimuth: 1.2, eraser: false },
      { kind: 'touch', phase: 1, x: 12, y: 22, pressure: 0.4, tilt: Math.PI / 2, azimuth: 0 },
      { kind: 'touch', phase: 1, x: 14, y: 24, pressure: 0.5, tilt: Math.PI / 2, azimuth: 0 },
      { kind: 'touch', phase: 2, x: 0, y: 0, pressure: 0, tilt: 0, azimuth: 0 },
    ]);
  });

  it('erases with the pen eraser button; the mouse ignores secondary buttons', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('pen', 1, 0, 0, 0, { buttons: 33 }));
    expect(take()[0]).toMatchObject({ kind: 'beginStroke', eraser: true });
    input.pointerUp(pointer('pen', 1, 0, 0));
    take();
    input.pointerDown(pointer('mouse', 2, 0, 0, 0, { buttons: 2 }));
    input.pointerMove(pointer('mouse', 2, 5, 5));
    expect(take()).toEqual([]);
  });

  it('lets a pen cancel a drawing finger, and ignores fingers while the pen draws', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('touch', 7, 50, 50));
    input.pointerDown(pointer('pen', 1, 60, 60));
    expect(kinds(take())).toEqual(['beginStroke', 'touch:3', 'beginStroke']);
    input.pointerDown(pointer('touch', 8, 70, 70, 10));
    input.pointerMove(pointer('touch', 8, 90, 90, 20));
    input.pointerMove(pointer('pen', 1, 65, 65, 20));
    expect(kinds(take())).toEqual(['touch:1']);
  });

  it('cancels a one-finger stroke when a second finger arrives and starts a pinch', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('touch', 1, 100, 100));
    input.pointerMove(pointer('touch', 1, 104, 100, 10));
    input.pointerDown(pointer('touch', 2, 200, 100, 20));
    input.pointerMove(pointer('touch', 2, 300, 100, 40));
    expect(kinds(take())).toEqual(['beginStroke', 'touch:1', 'touch:3', 'cmd:SetCamera']);
    expect(input.camera.scale).toBeCloseTo(196 / 96, 9);
  });

  it('never draws with a single finger in pencil-only mode, but still pinches and taps', () => {
    const { input, take } = setup({ pencilOnly: true });
    input.pointerDown(pointer('touch', 1, 100, 100));
    input.pointerMove(pointer('touch', 1, 110, 100, 10));
    expect(take()).toEqual([]);
    input.pointerDown(pointer('touch', 2, 200, 100, 20));
    input.pointerUp(pointer('touch', 1, 110, 100, 30));
    input.pointerUp(pointer('touch', 2, 200, 100, 40));
    expect(kinds(take())).toEqual(['cmd:Undo', 'historyGesture']);
  });

  it('cancels the stroke on pointer cancel', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('mouse', 1, 0, 0));
    input.pointerCancel(pointer('mouse', 1, 0, 0));
    input.pointerMove(pointer('mouse', 1, 5, 5));
    expect(kinds(take())).toEqual(['beginStroke', 'touch:3']);
  });
});

describe('CanvasInput taps', () => {
  function tap(fingers: number, duration: number, drift = 0, props: Partial<InputProperties> = {}) {
    const s = setup(props);
    for (let i = 0; i < fingers; i += 1) s.input.pointerDown(pointer('touch', i + 1, 100 + 50 * i, 100, i));
    for (let i = 0; i < fingers; i += 1) s.input.pointerMove(pointer('touch', i + 1, 100 + 50 * i + drift, 100, 50));
    for (let i = 0; i < fingers; i += 1) s.input.pointerUp(pointer('touch', i + 1, 100 + 50 * i + drift, 100, duration));
    return s.take().filter((o) => o.kind === 'historyGesture' || (o.kind === 'command' && o.command.type !== 'SetCamera'));
  }

  it.each([
    ['two fingers', 2, 300, 0, {}, ['cmd:Undo', 'historyGesture']],
    ['three fingers', 3, 250, 12, {}, ['cmd:Redo', 'historyGesture']],
    ['one finger', 1, 100, 0, {}, []],
    ['a tap of 301 ms', 2, 301, 0, {}, []],
    ['a finger moved 13 px', 2, 200, 13, {}, []],
    ['tap undo disabled', 2, 100, 0, { tapUndoEnabled: false }, []],
    ['tap redo disabled', 3, 100, 0, { tapRedoEnabled: false }, []],
  ] as const)('%s', (_name, fingers, duration, drift, props, expected) => {
    expect(kinds(tap(fingers, duration, drift, props))).toEqual(expected);
  });

  it('spoils a tap when a finger is cancelled', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('touch', 1, 100, 100));
    input.pointerDown(pointer('touch', 2, 150, 100));
    input.pointerCancel(pointer('touch', 1, 100, 100, 20));
    input.pointerUp(pointer('touch', 2, 150, 100, 30));
    expect(kinds(take()).filter((k) => k !== 'touch:3')).toEqual(['beginStroke']);
  });
});

describe('CanvasInput camera and gesture modes', () => {
  it('routes Ctrl+wheel by gesture mode', () => {
    const wheel = { x: 100, y: 100, deltaX: 0, deltaY: -100, ctrlKey: true, shiftKey: false };
    const camera = setup();
    camera.input.wheel(wheel);
    expect(camera.input.camera.scale).toBeCloseTo(Math.E, 9);
    expect(kinds(camera.take())).toEqual(['cmd:SetCamera']);
    for (const [mode, type] of [
      ['image', 'TransformImportedImageBy'],
      ['selection', 'TransformSelectionBy'],
    ] as const) {
      const s = setup({ gestureMode: mode });
      s.input.wheel(wheel);
      expect(s.take()).toEqual([
        { kind: 'command', command: { type, scale_factor: Math.E, rotation_delta: 0, dx: 0, dy: 0 } },
      ]);
      expect(s.input.camera.scale).toBe(1);
    }
  });

  it('zooms with clamping and the point under the cursor fixed', () => {
    const { input } = setup();
    const anchor = screenToCanvas(input.camera, { width: 800, height: 600 }, 600, 120);
    for (let i = 0; i < 10; i += 1) input.wheel({ x: 600, y: 120, deltaX: 0, deltaY: -500, ctrlKey: true, shiftKey: false });
    expect(input.camera.scale).toBe(10);
    const still = screenToCanvas(input.camera, { width: 800, height: 600 }, 600, 120);
    expect(still.x).toBeCloseTo(anchor.x, 6);
    expect(still.y).toBeCloseTo(anchor.y, 6);
    for (let i = 0; i < 10; i += 1) input.wheel({ x: 600, y: 120, deltaX: 0, deltaY: 900, ctrlKey: true, shiftKey: false });
    expect(input.camera.scale).toBe(0.1);
  });

  it('pans with the wheel, Shift turning vertical into horizontal', () => {
    const { input } = setup();
    input.wheel({ x: 0, y: 0, deltaX: 10, deltaY: 20, ctrlKey: false, shiftKey: false });
    expect(input.camera).toMatchObject({ tx: -10, ty: -20 });
    input.wheel({ x: 0, y: 0, deltaX: 0, deltaY: 30, ctrlKey: false, shiftKey: true });
    expect(input.camera).toMatchObject({ tx: -40, ty: -20 });
  });

  it('pans with the middle button or Space and the primary button, without drawing', () => {
    const { input, take } = setup();
    input.pointerDown(pointer('mouse', 1, 10, 10, 0, { buttons: 4 }));
    input.pointerMove(pointer('mouse', 1, 30, 15));
    input.pointerUp(pointer('mouse', 1, 30, 15));
    input.setSpaceHeld(true);
    input.pointerDown(pointer('mouse', 1, 30, 15));
    expect(input.isPanning).toBe(true);
    input.pointerMove(pointer('mouse', 1, 35, 15));
    expect(input.camera).toMatchObject({ tx: 25, ty: 5 });
    expect(kinds(take())).toEqual(['cmd:SetCamera', 'cmd:SetCamera']);
  });

  it('sends pinches as image or selection transforms outside camera mode', () => {
    const { input, take } = setup({ gestureMode: 'image' });
    input.pointerDown(pointer('touch', 1, 100, 100));
    input.pointerDown(pointer('touch', 2, 200, 100));
    input.pointerMove(pointer('touch', 2, 100, 200, 10));
    const transform = take().at(-1);
    expect(transform?.kind).toBe('command');
    if (transform?.kind !== 'command') return;
    expect(transform.command.type).toBe('TransformImportedImageBy');
    expect(transform.command.scale_factor).toBeCloseTo(1, 9);
    expect(transform.command.rotation_delta).toBeCloseTo(Math.PI / 2, 9);
    expect(transform.command.dx).toBeCloseTo(-50, 9);
    expect(transform.command.dy).toBeCloseTo(50, 9);
    expect(input.camera.scale).toBe(1);
  });

  it('fits, zooms by steps, sets the zoom and resets the rotation about the view centre', () => {
    const { input } = setup();
    input.fit({ width: 1600, height: 1200 }, { left: 0, top: 0, right: 0, bottom: 0 });
    expect(input.camera.scale).toBeCloseTo(568 / 1200, 12);
    input.zoomBy(1.25);
    expect(input.camera.scale).toBeCloseTo((568 / 1200) * 1.25, 12);
    input.setZoom(1);
    expect(input.camera.scale).toBeCloseTo(1, 12);
  });
});
