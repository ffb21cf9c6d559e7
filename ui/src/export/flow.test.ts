import { describe, expect, it, vi } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import {
  ExportCancelled,
  type AnimatedExportCallbacks,
  type AnimatedExportOptions,
  type AnimatedExportResult,
} from '../engine/animatedExport';
import { animatedOptions, runExport, type ExportEnvironment, type ExportInput } from './flow';
import { INITIAL_CHOICES, type ExportChoices } from './options';
import { ExportStatus, type ExportStatusState } from './status';

const WHEN = new Date(2026, 11, 13, 21, 45, 1);

function input(choices: Partial<ExportChoices>, patch: Partial<ExportInput> = {}): ExportInput {
  return {
    choices: { ...INITIAL_CHOICES, ...choices },
    frameByFrame: false,
    removeWatermark: true,
    canvas: { width: 1080, height: 1920 },
    backgroundEnabled: true,
    ...patch,
  };
}

/** A fake animated exporter the test drives by hand. */
function animatedStub() {
  const calls: { options: AnimatedExportOptions; callbacks: AnimatedExportCallbacks }[] = [];
  let finish: (result: AnimatedExportResult) => void = () => undefined;
  let fail: (error: Error) => void = () => undefined;
  const cancel = vi.fn(() => {
    fail(new ExportCancelled());
    return true;
  });
  const begin = (options: AnimatedExportOptions, callbacks: AnimatedExportCallbacks = {}) => {
    calls.push({ options, callbacks });
    const result = new Promise<AnimatedExportResult>((resolve, reject) => {
      finish = resolve;
      fail = reject;
    });
    return { result, cancellable: true, cancel };
  };
  return {
    calls,
    begin,
    cancel,
    finish: (path: string) => finish({ format: 'gif', path, mimeType: 'image/gif' }),
    fail: (error: Error) => fail(error),
  };
}

function setup(exportImage: ExportEnvironment['requests']['exportImage'] = vi.fn()) {
  const host = createBrowserHost({ download: false, totalMemoryBytes: null });
  const status = new ExportStatus();
  const phases: ExportStatusState[] = [];
  status.listen((state) => phases.push(state));
  const animated = animatedStub();
  const environment: ExportEnvironment = {
    requests: { exportImage },
    animated,
    status,
    host,
    now: () => WHEN,
    log: () => undefined,
  };
  return { host, status, phases, animated, environment };
}

describe('still image export', () => {
  it.each([
    ['PNG of a drawing without background is transparent', { format: 'png' as const }, false, 'png', true, 'canvas_export.png', 'image/png'],
    ['PNG with its background is opaque', { format: 'png' as const }, true, 'png', false, 'canvas_export.png', 'image/png'],
    ['JPEG is never transparent', { format: 'jpg' as const }, false, 'jpeg', false, 'canvas_export.jpg', 'image/jpeg'],
  ])('%s', async (_name, choices, backgroundEnabled, engineFormat, transparent, file, mimeType) => {
    const exportImage = vi.fn(async () => ({ base64: 'AQID', format: engineFormat }));
    const { host, status, environment } = setup(exportImage);
    await runExport(environment, input(choices, { backgroundEnabled, removeWatermark: false }));
    expect(exportImage).toHaveBeenCalledWith({ format: engineFormat, transparentBackground: transparent, watermark: true });
    expect(host.savedFiles).toEqual([
      { path: `/scrivel/Caches/${file}`, name: `Scrivel_20261213_214501.${file.split('.')[1]}`, mimeType },
    ]);
    expect(Array.from(host.files.get(`/scrivel/Caches/${file}`) ?? [])).toEqual([1, 2, 3]);
    expect(status.state.phase).toBe('done');
  });

  it.each([
    ['an engine failure', async () => Promise.reject(new Error('export timed out')), 'export timed out'],
    ['empty data', async () => ({ base64: '', format: 'png' }), 'empty image data'],
  ])('ends in the error state on %s, with nothing saved', async (_name, exportImage, message) => {
    const { host, status, phases, environment } = setup(exportImage);
    await runExport(environment, input({ format: 'png' }));
    expect(status.state).toMatchObject({ phase: 'error', message });
    expect(phases[0]).toMatchObject({ phase: 'loading', determinate: false, cancellable: false });
    expect(host.savedFiles).toEqual([]);
  });

  it('turns a failed save dialog into the error state', async () => {
    const { host, status, environment } = setup(async () => ({ base64: 'AQID', format: 'png' }));
    host.saveFileAs = () => Promise.reject(new Error('save_file_as failed'));
    await runExport(environment, input({ format: 'png' }));
    expect(status.state).toMatchObject({ phase: 'error', message: 'save_file_as failed' });
  });
});

describe('animated export', () => {
  it('reports progress, locks cancel once the file is written and then saves it', async () => {
    const { host, status, animated, environment } = setup();
    host.fs.writeBytes('/scrivel/Caches/canvas_export.gif', new Uint8Array([71, 73, 70]));
    const running = runExport(environment, input({ format: 'gif' }));
    expect(status.state).toMatchObject({ phase: 'loading', determinate: true, cancellable: true });
    const { callbacks } = animated.calls[0]!;
    callbacks.onProgress?.({ frame: 1, total: 2, fraction: 0.5 });
    expect(status.state.progress).toBe(0.5);
    callbacks.onCancelLocked?.();
    status.cancel();
    expect(animated.cancel).not.toHaveBeenCalled();
    animated.finish('/scrivel/Caches/canvas_export.gif');
    await running;
    expect(status.state.phase).toBe('done');
    expect(host.savedFiles).toEqual([
      { path: '/scrivel/Caches/canvas_export.gif', name: 'Scrivel_20261213_214501.gif', mimeType: 'image/gif' },
    ]);
  });

  it('cancelled from the pill: back to idle, nothing saved, no failure', async () => {
    const { host, status, phases, animated, environment } = setup();
    const running = runExport(environment, input({ format: 'apng' }));
    animated.calls[0]!.callbacks.onProgress?.({ frame: 3, total: 10, fraction: 0.3 });
    status.cancel();
    await running;
    expect(animated.cancel).toHaveBeenCalledTimes(1);
    expect(status.state.phase).toBe('idle');
    expect(phases.some((state) => state.phase === 'error')).toBe(false);
    expect(host.savedFiles).toEqual([]);
  });

  it('a failure of the engine ends in the error state', async () => {
    const { status, animated, environment } = setup();
    const running = runExport(environment, input({ format: 'mp4' }));
    animated.fail(new Error('gif export timed out'));
    await running;
    expect(status.state).toMatchObject({ phase: 'error', message: 'gif export timed out' });
  });

  it.each([
    [
      'a 4096 x 4096 GIF with speed 3 runs at 30 fps and 1920 px',
      input({ format: 'gif', effects: ['speed'], amounts: { speed: 3, wiggle: 2 } }, { canvas: { width: 4096, height: 4096 } }),
      { fps: 30, scale: 0.46875, speedMultiplier: 3, wiggleMultiplier: 1, progressive: false },
    ],
    [
      'video always uses 30 fps and never transparency',
      input({ format: 'mp4', transparentBg: true, effects: ['progressive'] }),
      { fps: 30, scale: 1, transparentBackground: false, progressive: true },
    ],
    [
      'the watermark is drawn when remove watermark is off',
      input({ format: 'apng', transparentBg: true, duration: 7.5 }, { removeWatermark: false }),
      { fps: 15, watermark: true, transparentBackground: true, durationSecs: 7.5 },
    ],
  ])('options: %s', (_name, chosen, expected) => {
    expect(animatedOptions(chosen, '/cache')).toMatchObject({ ...expected, cacheDir: '/cache' });
  });
});
