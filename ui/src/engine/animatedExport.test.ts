import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AnimatedExports,
  ExportCancelled,
  type AnimatedExportOptions,
  type AnimatedExportProgress,
  type AnimatedFormat,
} from './animatedExport';
import type { EngineEvent } from './engineClient';

const CACHE = 'file:///home/u/.cache/scrivel/Caches/';

function options(format: AnimatedFormat, patch: Partial<AnimatedExportOptions> = {}): AnimatedExportOptions {
  return {
    format,
    cacheDir: CACHE,
    durationSecs: 3,
    fps: 15,
    scale: 1,
    transparentBackground: true,
    progressive: false,
    speedMultiplier: 2,
    wiggleMultiplier: 1,
    watermark: true,
    ...patch,
  };
}

/** The engine as the exports see it: the commands it was sent and the videos it was asked for. */
function setup() {
  const commands: { type: string; [field: string]: unknown }[] = [];
  const encodings: { dir: string; fps: number; resolve(path: string): void; reject(error: Error): void }[] = [];
  const exports = new AnimatedExports({
    sendCommand: (json) => commands.push(JSON.parse(json) as { type: string }),
    encodeMp4: (dir, fps) => new Promise((resolve, reject) => encodings.push({ dir, fps, resolve, reject })),
  });
  return { exports, commands, encodings, types: () => commands.map((command) => command.type) };
}

const progress = (frame: number, total: number): EngineEvent => ({ type: 'GifExportProgress', frame, total });

describe('animated export commands', () => {
  it.each([
    [
      'gif',
      {
        type: 'BeginGifExport',
        path: '/home/u/.cache/scrivel/Caches/canvas_export.gif',
        fps: 15,
        duration_secs: 3,
        scale: 1,
        transparent_background: true,
        soften: false,
        progressive: false,
        speed_multiplier: 2,
        wiggle_multiplier: 1,
        watermark: true,
      },
    ],
    [
      'apng',
      {
        type: 'BeginApngExport',
        path: '/home/u/.cache/scrivel/Caches/canvas_export.png',
        fps: 15,
        duration_secs: 3,
        scale: 1,
        transparent_background: true,
        progressive: false,
        speed_multiplier: 2,
        wiggle_multiplier: 1,
        watermark: true,
      },
    ],
    [
      'mp4',
      {
        type: 'BeginFrameSequenceExport',
        dir: '/home/u/.cache/scrivel/Caches/canvas_frames',
        fps: 30,
        duration_secs: 3,
        scale: 1,
        progressive: false,
        speed_multiplier: 2,
        wiggle_multiplier: 1,
        watermark: true,
      },
    ],
    [
      'sticker',
      {
        type: 'BeginStickerExport',
        path: '/home/u/.cache/scrivel/Caches/canvas_sticker.png',
        duration_secs: 3,
        speed_multiplier: 2,
        wiggle_multiplier: 1,
      },
    ],
  ] as const)('%s sends exactly its begin command into the cache folder', (format, expected) => {
    const { exports, commands } = setup();
    void exports.begin(options(format)).result.catch(() => undefined);
    expect(commands).toEqual([expected]);
  });
});

describe('AnimatedExports', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('reports each frame in order, locks cancel when the file is written, and resolves to its path', async () => {
    const { exports, types } = setup();
    const seen: (AnimatedExportProgress | 'locked')[] = [];
    const job = exports.begin(options('gif'), {
      onProgress: (update) => seen.push(update),
      onCancelLocked: () => seen.push('locked'),
    });
    exports.handleEvents([progress(1, 2), { type: 'LayersChanged' }]);
    exports.handleEvents([progress(2, 2), { type: 'GifExported', path: '/home/u/.cache/scrivel/Caches/canvas_export.gif' }]);
    expect(job.cancellable).toBe(false);
    expect(job.cancel()).toBe(false);
    await expect(job.result).resolves.toEqual({
      format: 'gif',
      path: '/home/u/.cache/scrivel/Caches/canvas_export.gif',
      mimeType: 'image/gif',
    });
    expect(seen).toEqual([{ frame: 1, total: 2, fraction: 0.5 }, { frame: 2, total: 2, fraction: 1 }, 'locked']);
    expect(types()).toEqual(['BeginGifExport']);
    expect(exports.busy).toBe(false);
  });

  it('refuses a second begin at once and keeps the first running', async () => {
    const { exports, types } = setup();
    const first = exports.begin(options('apng'));
    await expect(exports.begin(options('gif')).result).rejects.toThrow('gif export already in progress');
    for (const format of ['apng', 'mp4', 'sticker'] as const) {
      const refused = exports.begin(options(format));
      expect(refused.cancel()).toBe(false);
      await expect(refused.result).rejects.toThrow(/^export already in progress$/);
    }
    expect(types()).toEqual(['BeginApngExport']);
    exports.handleEvents([progress(1, 45), { type: 'GifExported', path: '/home/u/.cache/scrivel/Caches/canvas_export.png' }]);
    await expect(first.result).resolves.toMatchObject({ format: 'apng', mimeType: 'image/png' });
    // Free again once the first has ended.
    exports.begin(options('gif'));
    expect(types()).toEqual(['BeginApngExport', 'BeginGifExport']);
  });

  it('cancels: rejects with ExportCancelled, tells the engine, and ignores the cancelled export\'s late events', async () => {
    const { exports, types } = setup();
    const onProgress = vi.fn();
    const job = exports.begin(options('gif'), { onProgress });
    expect(job.cancel()).toBe(true);
    await expect(job.result).rejects.toBeInstanceOf(ExportCancelled);
    await expect(job.result).rejects.toThrow('export cancelled');
    expect(job.cancel()).toBe(false);
    exports.handleEvents([progress(3, 45), { type: 'GifExported', path: '/home/u/.cache/scrivel/Caches/canvas_export.gif' }]);
    expect(onProgress).not.toHaveBeenCalled();
    expect(types()).toEqual(['BeginGifExport', 'CancelGifExport']);
    expect(exports.busy).toBe(false);
  });

  it.each([
    ['the engine\'s message', { type: 'GifExportFailed', message: 'gif write: disk full' }, 'gif write: disk full'],
    ['"export failed" without one', { type: 'GifExportFailed' }, 'export failed'],
  ])('fails with %s and does not cancel a session the engine has already dropped', async (_, event, message) => {
    const { exports, types } = setup();
    const job = exports.begin(options('gif'));
    exports.handleEvents([progress(1, 45), event]);
    await expect(job.result).rejects.toThrow(message);
    expect(types()).toEqual(['BeginGifExport']);
    expect(exports.busy).toBe(false);
  });

  it.each([
    ['gif', 180_000, 'gif export timed out'],
    ['apng', 180_000, 'apng export timed out'],
    ['mp4', 300_000, 'mp4 export timed out'],
  ] as const)('%s times out after %i ms and stops the engine', async (format, ms, message) => {
    const { exports, types } = setup();
    const job = exports.begin(options(format));
    const failure = expect(job.result).rejects.toThrow(message);
    vi.advanceTimersByTime(ms - 1);
    expect(exports.busy).toBe(true);
    vi.advanceTimersByTime(1);
    await failure;
    expect(types().at(-1)).toBe('CancelGifExport');
  });

  it('turns a frame sequence into a video: frames as 0.9 of the progress, then the encoding', async () => {
    const { exports, encodings, types } = setup();
    const seen: AnimatedExportProgress[] = [];
    const onCancelLocked = vi.fn();
    const job = exports.begin(options('mp4'), { onProgress: (update) => seen.push(update), onCancelLocked });
    exports.handleEvents([progress(1, 90), progress(90, 90)]);
    exports.handleEvents([{ type: 'FrameSequenceExported', dir: '/c/canvas_frames', frames: 90, fps: 30, width: 1080, height: 1920 }]);
    expect(onCancelLocked).toHaveBeenCalledOnce();
    expect(job.cancel()).toBe(false);
    expect(encodings.map(({ dir, fps }) => [dir, fps])).toEqual([['/c/canvas_frames', 30]]);
    encodings[0]!.resolve('/c/canvas_export.mp4');
    await expect(job.result).resolves.toEqual({ format: 'mp4', path: '/c/canvas_export.mp4', mimeType: 'video/mp4' });
    expect(seen.map((update) => update.fraction)).toEqual([0.01, 0.9, 1]);
    expect(types()).toEqual(['BeginFrameSequenceExport']);
  });

  it('rejects with the encoder\'s failure text, and drops a video that arrives after the time limit', async () => {
    const { exports, encodings } = setup();
    const failed = exports.begin(options('mp4'));
    exports.handleEvents([progress(1, 30), { type: 'FrameSequenceExported', dir: '/c/canvas_frames', frames: 30, fps: 30 }]);
    encodings[0]!.reject(new Error('no decodable frame in /c/canvas_frames'));
    await expect(failed.result).rejects.toThrow('no decodable frame in /c/canvas_frames');

    const late = exports.begin(options('mp4'));
    exports.handleEvents([progress(1, 30), { type: 'FrameSequenceExported', dir: '/c/canvas_frames', frames: 30, fps: 30 }]);
    vi.advanceTimersByTime(300_000);
    await expect(late.result).rejects.toThrow('mp4 export timed out');
    const next = exports.begin(options('gif'));
    encodings[1]!.resolve('/c/canvas_export.mp4');
    await Promise.resolve();
    expect(exports.busy).toBe(true);
    expect(next.cancellable).toBe(true);
  });

  it('resolves a sticker with its fit', async () => {
    const { exports } = setup();
    const job = exports.begin(options('sticker'));
    exports.handleEvents([
      progress(1, 36),
      {
        type: 'StickerExported',
        path: '/home/u/.cache/scrivel/Caches/canvas_sticker.png',
        size_bytes: 450_000,
        fps: 10,
        duration_secs: 3,
        fit_steps: 2,
        fits: true,
      },
    ]);
    await expect(job.result).resolves.toEqual({
      format: 'sticker',
      path: '/home/u/.cache/scrivel/Caches/canvas_sticker.png',
      mimeType: 'image/png',
      sticker: { sizeBytes: 450_000, fps: 10, durationSecs: 3, fitSteps: 2, fits: true },
    });
  });

  it('takes nothing of a cancelled export\'s late events for the next one until the next one\'s first frame', async () => {
    const { exports } = setup();
    const cancelled = exports.begin(options('gif'));
    cancelled.cancel();
    await expect(cancelled.result).rejects.toBeInstanceOf(ExportCancelled);
    const seen: number[] = [];
    const next = exports.begin(options('gif'), { onProgress: (update) => seen.push(update.frame) });
    const settled = vi.fn();
    next.result.then(settled, settled);
    exports.handleEvents([progress(44, 45), progress(45, 45), { type: 'GifExported', path: '/home/u/.cache/scrivel/Caches/canvas_export.gif' }]);
    await Promise.resolve();
    expect(settled).not.toHaveBeenCalled();
    expect(next.cancellable).toBe(true);
    exports.handleEvents([progress(1, 45), progress(2, 45), { type: 'GifExported', path: '/home/u/.cache/scrivel/Caches/canvas_export.gif' }]);
    await expect(next.result).resolves.toMatchObject({ format: 'gif' });
    expect(seen).toEqual([1, 2]);
  });

  it('fails a GIF whose file could not be written to disk', async () => {
    const { exports } = setup();
    const job = exports.begin(options('gif'));
    // The engine client rewrites the announcing event when the disk write fails.
    exports.handleEvents([{ type: 'GifExportFailed', message: 'write /c/canvas_export.gif: no space left' }]);
    await expect(job.result).rejects.toThrow('write /c/canvas_export.gif: no space left');
  });
});
