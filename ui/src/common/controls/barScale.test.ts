import { describe, expect, it } from 'vitest';
import { fillFraction, formatBarValue, parseTypedValue, snapToStep, stepDecimals, stepValue, valueAtFraction, type BarScale } from './barScale';

const size: BarScale = { min: 1, max: 101, step: 0.1, curve: 'quadratic' };
const percent: BarScale = { min: 0, max: 1, step: 0.01 };
const speed: BarScale = { min: 0.25, max: 4, step: 0.25 };

describe('bar scale', () => {
  it.each([
    // scale, bar fraction, value
    [size, 0, 1],
    [size, 0.5, 26],
    [size, 0.1, 2],
    [size, 1, 101],
    [size, 1.4, 101],
    [percent, 0.333, 0.33],
    [speed, 0.2, 1],
    [speed, -1, 0.25],
  ])('maps a bar position to a value on the curve (%#)', (scale, fraction, value) => {
    expect(valueAtFraction(scale, fraction)).toBe(value);
  });

  it('fills the square root of the value fraction on the quadratic curve, so position and value round-trip', () => {
    expect(fillFraction(size, 26)).toBeCloseTo(0.5, 10);
    expect(fillFraction(size, 1)).toBe(0);
    expect(fillFraction(percent, 0.25)).toBe(0.25);
    for (const fraction of [0.2, 0.45, 0.8]) {
      expect(fillFraction(size, valueAtFraction(size, fraction))).toBeCloseTo(fraction, 2);
    }
  });

  it.each([
    [0.01, 3],
    [0.1, 2],
    [0.25, 2],
    [1, 1],
    [5, 1],
    [10, 0],
    [100, 0],
  ])('keeps max(0, 1 - floor(log10(step))) decimals for step %s', (step, decimals) => {
    expect(stepDecimals(step)).toBe(decimals);
  });

  it.each([
    [percent, 0.1 + 0.2, 0.3],
    [percent, 0.456, 0.46],
    [percent, -3, 0],
    [percent, 7, 1],
    [speed, 1.3, 1.25],
    [speed, Number.NaN, 0.25],
    [{ min: 0, max: 200, step: 5 }, 42.4, 40],
  ])('snaps to the step without float noise and clamps (%#)', (scale, value, snapped) => {
    expect(snapToStep(scale, value)).toBe(snapped);
  });

  it('steps by one step and stops at the ends', () => {
    expect(stepValue(speed, 1, 1)).toBe(1.25);
    expect(stepValue(speed, 0.25, -1)).toBe(0.25);
    expect(stepValue(percent, 0.29, 1)).toBe(0.3);
  });

  it.each([
    ['37,5', 100, 0.38],
    ['37.5', 100, 0.38],
    [' 12 ', 100, 0.12],
    ['250', 100, 1],
    ['-4', 100, 0],
    [',5', 1, 0.5],
    ['', 100, undefined],
    ['abc', 100, undefined],
    ['1,2,3', 100, undefined],
    ['12px', 100, undefined],
  ])('reads typed %j in display units (factor %s)', (text, factor, value) => {
    expect(parseTypedValue(percent, text, factor)).toBe(value);
  });

  it.each([
    [0.456, 100, '45.6'],
    [12.345, 1, '12.3'],
    [3, 1, '3'],
    [-0.01, 1, '0'],
  ])('shows %s at one decimal in display units', (value, factor, text) => {
    expect(formatBarValue(value, factor)).toBe(text);
  });
});
