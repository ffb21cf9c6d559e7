// MP4 encoding of a frame-sequence export: JPEG frames from the engine's file table, H.264 from
// the platform's WebCodecs encoder, muxed in memory with the index at the front.

import { BufferTarget, CanvasSource, Mp4OutputFormat, Output } from 'mediabunny';
import type { EngineModule } from './engineModule';
import type { Mp4Result } from './engineWorker';

const FRAME_NAME = /(^|\/)frame_\d+\.jpg$/;

export interface DecodedFrame {
  width: number;
  height: number;
  source: CanvasImageSource;
  close(): void;
}

/** Decodes one JPEG image; undefined when it cannot be decoded. */
export type FrameDecoder = (bytes: Uint8Array<ArrayBuffer>) => Promise<DecodedFrame | undefined>;

export async function decodeJpeg(bytes: Uint8Array<ArrayBuffer>): Promise<DecodedFrame | undefined> {
  try {
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
    return { width: bitmap.width, height: bitmap.height, source: bitmap, close: () => bitmap.close() };
  } catch {
    return undefined;
  }
}

/** Bits per second for a video of that size and rate. */
export function mp4BitRate(width: number, height: number, fps: number): number {
  return Math.min(20_000_000, Math.max(2_000_000, Math.floor(width * height * fps * 0.12)));
}

/** The frame paths of a folder in frame order (the engine zero-pads the index). */
export function framePaths(module: EngineModule, dir: string): string[] {
  return module
    .fsList(dir)
    .filter((path) => FRAME_NAME.test(path))
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

interface Encoding {
  output: Output<Mp4OutputFormat, BufferTarget>;
  source: CanvasSource;
  context: OffscreenCanvasRenderingContext2D;
  width: number;
  height: number;
  lastKeySecond: number;
}

async function startEncoding(width: number, height: number, fps: number): Promise<Encoding> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D context for the frames');
  const output = new Output({
    format: new Mp4OutputFormat({ fastStart: 'in-memory' }),
    target: new BufferTarget(),
  });
  const source = new CanvasSource(canvas, {
    codec: 'avc',
    bitrate: mp4BitRate(width, height, fps),
    keyFrameInterval: 1,
  });
  output.addVideoTrack(source, { frameRate: fps });
  await output.start();
  return { output, source, context, width, height, lastKeySecond: -1 };
}

export async function encodeMp4(
  module: EngineModule,
  dir: string,
  fps: number,
  decode: FrameDecoder = decodeJpeg,
): Promise<Mp4Result> {
  const paths = framePaths(module, dir);
  if (paths.length === 0) return { error: `no frames in ${dir}` };
  let encoding: Encoding | undefined;
  try {
    for (const [index, path] of paths.entries()) {
      const bytes = module.fsTake(path) as Uint8Array<ArrayBuffer> | undefined;
      const frame = bytes && (await decode(bytes));
      if (!frame) continue;
      try {
        if (!encoding) {
          const width = frame.width - (frame.width % 2);
          const height = frame.height - (frame.height % 2);
          if (width === 0 || height === 0) throw new Error(`frame of ${frame.width}x${frame.height}`);
          encoding = await startEncoding(width, height, fps);
        }
        encoding.context.drawImage(frame.source, 0, 0, encoding.width, encoding.height);
        const timestamp = index / fps;
        // A key frame whenever the time enters a later whole second than the last key frame's.
        const second = Math.floor(timestamp);
        const keyFrame = second > encoding.lastKeySecond;
        if (keyFrame) encoding.lastKeySecond = second;
        await encoding.source.add(timestamp, 1 / fps, { keyFrame });
      } finally {
        frame.close();
      }
    }
    if (!encoding) return { error: `no decodable frame in ${dir}` };
    await encoding.output.finalize();
    const buffer = encoding.output.target.buffer;
    if (!buffer || buffer.byteLength === 0) return { error: 'MP4 muxer produced no data' };
    return { bytes: new Uint8Array(buffer) };
  } catch (error) {
    if (encoding && encoding.output.state !== 'finalized') {
      await encoding.output.cancel().catch(() => undefined);
    }
    return { error: error instanceof Error ? error.message : String(error) };
  } finally {
    for (const path of paths) module.fsTake(path);
  }
}
