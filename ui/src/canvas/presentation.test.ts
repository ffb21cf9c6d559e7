import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { oneDecimal, rotationDegrees } from './optionScales';
import { loupePosition } from './screen/FloatingBars';
import { bytesToBase64 } from './screen/ImportImagePopover';
import { TransitionTimeline, type OverlayState } from './transition';

describe('status numbers', () => {
  it.each([
    [0, 0],
    [Math.PI, 180],
    [-Math.PI, 180],
    [(3 * Math.PI) / 2, -90],
    [-0.0001, 0],
    [(-179.96 * Math.PI) / 180, 180],
  ])('rotation %d rad shows %d°', (radians, degrees) => {
    expect(rotationDegrees(radians)).toBe(degrees);
  });

  it('formats one decimal for the language', () => {
    expect(oneDecimal(1234.56, 'en')).toBe('1,234.6');
    expect(oneDecimal(12.5, 'fr')).toBe('12,5');
  });
});

describe('eyedropper loupe', () => {
  it.each([
    ['room above: centred 20 px over the pointer', { x: 300, y: 200 }, { left: 254, top: 88 }],
    ['exactly enough room above', { x: 300, y: 112 }, { left: 254, top: 0 }],
    ['no room above: 20 px under the pointer', { x: 300, y: 111 }, { left: 254, top: 131 }],
  ])('%s', (_name, pointer, expected) => {
    expect(loupePosition(pointer)).toEqual(expected);
  });
});

describe('canvas transition', () => {
  let states: OverlayState[];
  const last = () => states.at(-1);

  beforeEach(() => {
    vi.useFakeTimers();
    states = [];
  });
  afterEach(() => vi.useRealTimers());

  it('waits for both the zoom and the ready canvas, then fades out in 200 ms', () => {
    const timeline = new TransitionTimeline((state) => states.push(state), 320);
    timeline.canvasReady();
    vi.advanceTimersByTime(319);
    expect(states).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(last()).toEqual({ shown: true, leaving: true, loader: false });
    vi.advanceTimersByTime(200);
    expect(last()?.shown).toBe(false);
  });

  it('shows the loader 200 ms into a slow load and keeps the overlay up to 30 s', () => {
    const timeline = new TransitionTimeline((state) => states.push(state), 320);
    timeline.loadingStarted();
    vi.advanceTimersByTime(200);
    expect(last()?.loader).toBe(true);
    vi.advanceTimersByTime(10_000);
    expect(last()?.leaving).toBe(false);
    vi.advanceTimersByTime(19_800);
    expect(last()?.leaving).toBe(true);
  });

  it('lets go 1500 ms after opening when nothing reports', () => {
    new TransitionTimeline((state) => states.push(state), 320);
    vi.advanceTimersByTime(1499);
    expect(states).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(last()?.leaving).toBe(true);
  });

  it('is released at once by an abandoned load', () => {
    const timeline = new TransitionTimeline((state) => states.push(state), 320);
    timeline.loadingStarted();
    timeline.release();
    expect(last()).toEqual({ shown: true, leaving: true, loader: false });
    vi.advanceTimersByTime(300);
    expect(last()?.loader).toBe(false);
  });
});

describe('imported image bytes', () => {
  it('encodes a large file as base64 without running out of stack', () => {
    const bytes = new Uint8Array(3_000_001);
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 31 + 7) % 256;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});
