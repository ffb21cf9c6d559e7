// Frame selection, failures before any output exists, and the bit-rate clamp. The encoding
// itself needs WebCodecs and runs in the browser tests.
import { describe, expect, it } from 'vitest';
import { encodeMp4, framePaths, mp4BitRate } from './mp4';
import { loadEngineModuleForTest } from './testEngineModule';

describe('mp4 export', () => {
  it('takes only frame_<digits>.jpg of the folder, in text order', async () => {
    const module = await loadEngineModuleForTest();
    for (const name of ['frame_0002.jpg', 'frame_0001.jpg', 'frame_x.jpg', 'cover.jpg', 'frame_3.png'])
      module.fsPut(`/caches/seq/${name}`, new Uint8Array(1));
    expect(framePaths(module, '/caches/seq')).toEqual([
      '/caches/seq/frame_0001.jpg',
      '/caches/seq/frame_0002.jpg',
    ]);
  });

  it('fails on frames that do not decode and removes them from the table', async () => {
    const module = await loadEngineModuleForTest();
    module.fsPut('/caches/bad/frame_01.jpg', new Uint8Array([0xff]));
    module.fsPut('/caches/bad/frame_02.jpg', new Uint8Array([0xff]));
    const result = await encodeMp4(module, '/caches/bad', 30, async () => undefined);
    expect(result).toEqual({ error: 'no decodable frame in /caches/bad' });
    expect(module.fsList('/caches/bad')).toEqual([]);
  });

  it('refuses a frame that rounds to zero size', async () => {
    const module = await loadEngineModuleForTest();
    module.fsPut('/caches/thin/frame_1.jpg', new Uint8Array([0xff]));
    const result = await encodeMp4(module, '/caches/thin', 30, async () => ({
      width: 1,
      height: 40,
      source: {} as CanvasImageSource,
      close: () => undefined,
    }));
    expect(result).toEqual({ error: 'frame of 1x40' });
  });

  it('clamps the bit rate between 2 and 20 Mbit/s', () => {
    expect(mp4BitRate(100, 100, 30)).toBe(2_000_000);
    expect(mp4BitRate(1280, 720, 30)).toBe(3_317_760);
    expect(mp4BitRate(3840, 2160, 60)).toBe(20_000_000);
  });
});
