import { describe, expect, it } from 'vitest';
import { lzwPixelCount, readGifFacts } from './gifFacts';

/** Packs LZW codes least significant bit first, each with its own width. */
function packCodes(codes: [code: number, bits: number][]): Uint8Array {
  const bytes: number[] = [];
  let buffer = 0;
  let count = 0;
  for (const [code, bits] of codes) {
    buffer |= code << count;
    count += bits;
    while (count >= 8) {
      bytes.push(buffer & 0xff);
      buffer >>>= 8;
      count -= 8;
    }
  }
  if (count > 0) bytes.push(buffer & 0xff);
  return Uint8Array.from(bytes);
}

// Minimum code size 2: clear 4, end 5, first free code 6; codes widen to 4 bits once 8 is next.
const FOUR_PIXELS = packCodes([[4, 3], [0, 3], [1, 3], [0, 3], [1, 4], [5, 4]]);

function u16(value: number): number[] {
  return [value & 0xff, value >> 8];
}

/**
 * A 2 × 2 looping GIF with two frames of delays 7 and 9, the second one 2 × 1; the first frame's
 * data holds four pixels whatever height it claims.
 */
function twoFrameGif(firstHeight = 2): number[] {
  const header = [...'GIF89a'].map((c) => c.charCodeAt(0));
  const screen = [...u16(2), ...u16(2), 0x80, 0, 0, ...[0, 0, 0, 255, 255, 255]];
  const loop = [0x21, 0xff, 11, ...[...'NETSCAPE2.0'].map((c) => c.charCodeAt(0)), 3, 1, ...u16(0), 0];
  const control = (delay: number) => [0x21, 0xf9, 4, 0, ...u16(delay), 0, 0];
  const image = (width: number, height: number, data: Uint8Array) => [
    0x2c, ...u16(0), ...u16(0), ...u16(width), ...u16(height), 0, 2, data.length, ...data, 0,
  ];
  const twoPixels = packCodes([[4, 3], [1, 3], [0, 3], [5, 3]]);
  return [...header, ...screen, ...loop, ...control(7), ...image(2, firstHeight, FOUR_PIXELS), ...control(9), ...image(2, 1, twoPixels), 0x3b];
}

describe('lzwPixelCount', () => {
  it.each([
    ['literal codes across the widening to 4 bits', FOUR_PIXELS, 4],
    // Code 6 used as it is being defined: the previous string plus its own first pixel.
    ['a code used as it is defined', packCodes([[4, 3], [0, 3], [6, 3], [5, 3]]), 3],
    ['a clear code in the middle', packCodes([[4, 3], [0, 3], [1, 3], [4, 3], [2, 3], [5, 3]]), 3],
  ])('counts %s', (_, data, pixels) => {
    expect(lzwPixelCount(data, 2)).toBe(pixels);
  });

  it.each([
    ['a code not yet defined', packCodes([[4, 3], [0, 3], [7, 3], [5, 3]]), 'LZW code 7 not yet defined'],
    ['data without an end code', packCodes([[4, 3], [0, 3]]), 'LZW data ends without an end code'],
  ])('refuses %s', (_, data, message) => {
    expect(() => lzwPixelCount(data, 2)).toThrow(message);
  });
});

describe('readGifFacts', () => {
  it('reads the screen, the endless loop, and each frame with its delay', () => {
    expect(readGifFacts(Uint8Array.from(twoFrameGif()))).toEqual({
      width: 2,
      height: 2,
      loopsForever: true,
      frames: [
        { delay: 7, width: 2, height: 2 },
        { delay: 9, width: 2, height: 1 },
      ],
    });
  });

  it.each([
    ['a file cut short', twoFrameGif().slice(0, -10), 'GIF ends early'],
    ['a frame whose data does not fill it', twoFrameGif(1), 'frame 0 decodes to 4 of 2 pixels'],
    ['another format', [0x89, ...twoFrameGif().slice(1)], 'not a GIF'],
  ])('refuses %s', (_, bytes, message) => {
    expect(() => readGifFacts(Uint8Array.from(bytes))).toThrow(message);
  });
});
