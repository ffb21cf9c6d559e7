import { describe, expect, it } from 'vitest';
import { FLOATS_PER_SAMPLE, packTouchSamples, TouchPhase } from './touchSamples';

describe('packTouchSamples', () => {
  it('packs six floats per sample in stream order', () => {
    const packed = packTouchSamples([
      { phase: TouchPhase.Move, x: 10.5, y: 20, pressure: 0.25, tilt: 0.5, azimuth: 1 },
      { phase: TouchPhase.End, x: 11, y: 21, pressure: 0, tilt: 0, azimuth: 0 },
    ]);
    expect(packed.length).toBe(2 * FLOATS_PER_SAMPLE);
    expect(Array.from(packed)).toEqual([1, 10.5, 20, 0.25, 0.5, 1, 2, 11, 21, 0, 0, 0]);
  });

  it('gives an empty stream for no samples', () => {
    expect(packTouchSamples([]).length).toBe(0);
  });
});
