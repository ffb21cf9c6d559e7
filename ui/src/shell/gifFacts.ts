/**
 * What the self-test and the browser tests check of an exported GIF, read back from its bytes:
 * the screen size, and per frame its delay and that its image data decodes to exactly its
 * rectangle's pixels. Throws on a file that is not a well-formed GIF.
 */

export interface GifFrameFacts {
  /** Hundredths of a second. */
  delay: number;
  width: number;
  height: number;
}

export interface GifFacts {
  width: number;
  height: number;
  /** Whether the file asks to be played forever (looping extension with a count of 0). */
  loopsForever: boolean;
  frames: GifFrameFacts[];
}

const MAX_CODE_SIZE = 12;

class Reader {
  private at = 0;
  constructor(private readonly bytes: Uint8Array) {}

  byte(): number {
    if (this.at >= this.bytes.length) throw new Error('GIF ends early');
    return this.bytes[this.at++]!;
  }

  u16(): number {
    const low = this.byte();
    return low | (this.byte() << 8);
  }

  skip(count: number): void {
    if (this.at + count > this.bytes.length) throw new Error('GIF ends early');
    this.at += count;
  }

  text(count: number): string {
    let result = '';
    for (let i = 0; i < count; i += 1) result += String.fromCharCode(this.byte());
    return result;
  }

  /** The data sub-blocks up to their terminator, joined. */
  subBlocks(): Uint8Array {
    const parts: Uint8Array[] = [];
    let total = 0;
    for (let size = this.byte(); size !== 0; size = this.byte()) {
      if (this.at + size > this.bytes.length) throw new Error('GIF ends early');
      parts.push(this.bytes.subarray(this.at, this.at + size));
      this.at += size;
      total += size;
    }
    const joined = new Uint8Array(total);
    let offset = 0;
    for (const part of parts) {
      joined.set(part, offset);
      offset += part.length;
    }
    return joined;
  }
}

/** The number of pixels an LZW image data stream decodes to; throws on a malformed stream. */
export function lzwPixelCount(data: Uint8Array, minimumCodeSize: number): number {
  if (minimumCodeSize < 2 || minimumCodeSize > 8) throw new Error(`LZW code size ${minimumCodeSize}`);
  const clear = 1 << minimumCodeSize;
  const end = clear + 1;
  // Per code: its string's length (the pixels are not kept, only counted and checked).
  const lengths = new Uint32Array(1 << MAX_CODE_SIZE);
  let codeSize = minimumCodeSize + 1;
  let next = end + 1;
  let previous = -1;
  let pixels = 0;
  let bitBuffer = 0;
  let bitCount = 0;
  let position = 0;
  for (;;) {
    while (bitCount < codeSize) {
      if (position >= data.length) throw new Error('LZW data ends without an end code');
      bitBuffer |= data[position++]! << bitCount;
      bitCount += 8;
    }
    const code = bitBuffer & ((1 << codeSize) - 1);
    bitBuffer >>>= codeSize;
    bitCount -= codeSize;
    if (code === clear) {
      codeSize = minimumCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code === end) return pixels;
    let length: number;
    if (code < clear) length = 1;
    else if (code < next) length = lengths[code]!;
    else if (code === next && previous !== -1) length = lengthOf(previous, clear, lengths) + 1;
    else throw new Error(`LZW code ${code} not yet defined`);
    if (previous !== -1 && next < 1 << MAX_CODE_SIZE) {
      lengths[next] = lengthOf(previous, clear, lengths) + 1;
      next += 1;
      if (next === 1 << codeSize && codeSize < MAX_CODE_SIZE) codeSize += 1;
    }
    pixels += length;
    previous = code;
  }
}

function lengthOf(code: number, clear: number, lengths: Uint32Array): number {
  return code < clear ? 1 : lengths[code]!;
}

export function readGifFacts(bytes: Uint8Array): GifFacts {
  const reader = new Reader(bytes);
  const signature = reader.text(6);
  if (signature !== 'GIF89a' && signature !== 'GIF87a') throw new Error('not a GIF');
  const width = reader.u16();
  const height = reader.u16();
  const packed = reader.byte();
  reader.skip(2);
  if (packed & 0x80) reader.skip(3 * (1 << ((packed & 7) + 1)));
  const frames: GifFrameFacts[] = [];
  let loopsForever = false;
  let delay = 0;
  for (;;) {
    const introducer = reader.byte();
    if (introducer === 0x3b) return { width, height, loopsForever, frames };
    if (introducer === 0x21) {
      const label = reader.byte();
      const block = reader.subBlocks();
      if (label === 0xf9 && block.length >= 3) delay = block[1]! | (block[2]! << 8);
      if (label === 0xff && block.length >= 14) {
        const name = String.fromCharCode(...block.subarray(0, 11));
        if (name === 'NETSCAPE2.0' && block[11] === 1) loopsForever = (block[12]! | (block[13]! << 8)) === 0;
      }
      continue;
    }
    if (introducer !== 0x2c) throw new Error(`unexpected GIF block 0x${introducer.toString(16)}`);
    const left = reader.u16();
    const top = reader.u16();
    const frameWidth = reader.u16();
    const frameHeight = reader.u16();
    const framePacked = reader.byte();
    if (left + frameWidth > width || top + frameHeight > height) throw new Error(`frame ${frames.length} outside the screen`);
    if (framePacked & 0x80) reader.skip(3 * (1 << ((framePacked & 7) + 1)));
    const minimumCodeSize = reader.byte();
    const decoded = lzwPixelCount(reader.subBlocks(), minimumCodeSize);
    if (decoded !== frameWidth * frameHeight) {
      throw new Error(`frame ${frames.length} decodes to ${decoded} of ${frameWidth * frameHeight} pixels`);
    }
    frames.push({ delay, width: frameWidth, height: frameHeight });
    delay = 0;
  }
}
