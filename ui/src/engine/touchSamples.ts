/** Phase of one packed touch sample, as the engine worker reads it. */
export const enum TouchPhase {
  Move = 1,
  End = 2,
  Cancel = 3,
}

export interface TouchSample {
  phase: TouchPhase;
  x: number;
  y: number;
  pressure: number;
  tilt: number;
  azimuth: number;
}

/** Floats per packed sample: phase, x, y, pressure, tilt, azimuth (view coordinates). */
export const FLOATS_PER_SAMPLE = 6;

/** Packs samples into the flat 32-bit float stream that is transferred to the worker. */
export function packTouchSamples(samples: readonly TouchSample[]): Float32Array {
  const packed = new Float32Array(samples.length * FLOATS_PER_SAMPLE);
  samples.forEach((s, i) => {
    packed.set([s.phase, s.x, s.y, s.pressure, s.tilt, s.azimuth], i * FLOATS_PER_SAMPLE);
  });
  return packed;
}
