import { describe, expect, it } from 'vitest';
import { stepStrokeSize } from './strokeSize';

describe('stepStrokeSize', () => {
  it.each([
    [6.8, 1, 7],
    [9, 1, 10],
    [10, 1, 12],
    [29.5, 1, 30],
    [30, 1, 35],
    [58, 1, 60],
    [60, 1, 60],
    [10, -1, 9],
    [30, -1, 28],
    [31, -1, 30],
    [11, -1, 10],
    [1, -1, 1],
    [1.5, -1, 1],
    [0.2, 1, 1],
    [75, -1, 60],
  ] as const)('%d stepped %d gives %d', (size, direction, expected) => {
    expect(stepStrokeSize(size, direction)).toBe(expected);
  });
});
