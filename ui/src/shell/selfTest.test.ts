import { describe, expect, it, vi } from 'vitest';
import { mp4OutputPath, type EngineEvent, type EngineListener } from '../engine/engineClient';
import { createBrowserHost } from '../host/browserHost';
import type { Host } from '../host/types';
import { ENGINE_START_CHECK, GIF_CHECK, MP4_CHECK, PROJECT_CHECK, STROKE_EXPORT_CHECK, type SelfTestEngine } from './engineChecks';
import type { GifFacts } from './gifFacts';
import { runSelfTest, type SelfTestOptions, type SelfTestReport } from './selfTest';
import type { VideoFacts } from './videoFacts';

const HOST_CHECKS = ['sync file API (scrivel-fs, synchronous XHR)', 'async bulk transfer (8 MiB)', 'key-value store'];

/** How the fake engine answers; each field is what a real engine would send for that request. */
interface Answers {
  renderer: EngineEvent | null;
  stillExport: EngineEvent;
  frames: EngineEvent;
  video: VideoFacts;
  projectBytes: number;
  saved: Partial<EngineEvent>;
  loaded: Partial<EngineEvent>;
  unmountSaveCode: number;
  /** The frames the GIF export reports written, out of 45, and how it ends. */
  gifProgress: number[];
  gifEnd: EngineEvent | null;
  gif: GifFacts;
  /** Milliseconds between the interface's animation frames. */
  frameGapMs: number;
}

const GIF_END = { type: 'GifExported', path: '/scrivel/Caches/canvas_export.gif' };

const PASSING: Answers = {
  renderer: { type: 'RendererReady', backend: 'WebGL2', adapter: 'llvmpipe', build_ms: 12.4, attached: true },
  // A PNG signature, then zeros.
  stillExport: { type: 'ImageExported', base64: 'iVBORw0KGgo' + 'A'.repeat(4085), width: 1600, height: 1200, format: 'png' },
  frames: { type: 'FrameSequenceExported', dir: '/scrivel/Caches/canvas_frames', frames: 30, fps: 30, width: 401, height: 301 },
  video: { codec: 'avc', width: 400, height: 300, packets: 30, duration: 1.02 },
  projectBytes: 300,
  saved: { written: true },
  loaded: { ok: true, stroke_count: 1 },
  unmountSaveCode: 1,
  gifProgress: Array.from({ length: 45 }, (_, k) => k + 1),
  gifEnd: GIF_END,
  gif: { width: 1080, height: 1920, loopsForever: true, frames: Array.from({ length: 45 }, () => ({ delay: 7, width: 1080, height: 1920 })) },
  frameGapMs: 16,
};

/** An engine that answers the self-test's requests from `answers`, asynchronously like the worker. */
class FakeEngine implements SelfTestEngine {
  listener: EngineListener | null = null;
  commands: { type: string; [field: string]: unknown }[] = [];
  touches: Float32Array[] = [];
  viewEnded = false;

  constructor(
    private readonly host: Host,
    private readonly answers: Answers,
  ) {}

  private emit(...events: EngineEvent[]) {
    setTimeout(() => this.listener?.(events), 0);
  }

  /** One batch per macrotask, as the worker drains once per frame. */
  private emitEach(events: EngineEvent[]) {
    const [first, ...rest] = events;
    if (!first) return;
    setTimeout(() => {
      this.listener?.([first]);
      this.emitEach(rest);
    }, 0);
  }

  setListener(listener: EngineListener | null) {
    this.listener = listener;
  }
  beginView() {}
  startView() {
    if (this.answers.renderer) this.emit(this.answers.renderer);
  }
  endView() {
    this.viewEnded = true;
  }
  sendTouches(data: Float32Array) {
    this.touches.push(data);
    if (data.at(-6) === 2) this.emit({ type: 'UndoRedoChanged', can_undo: true, can_redo: false });
  }
  sendCommand(json: string) {
    const command = JSON.parse(json) as { type: string; [field: string]: unknown };
    this.commands.push(command);
    const path = command.path as string;
    if (command.type === 'ExportImage') this.emit(this.answers.stillExport);
    if (command.type === 'BeginFrameSequenceExport') this.emit({ type: 'GifExportProgress', frame: 1, total: 30 }, this.answers.frames);
    if (command.type === 'BeginGifExport') {
      this.host.fs.writeBytes(path, new Uint8Array(3000));
      const progress = this.answers.gifProgress.map((frame) => ({ type: 'GifExportProgress', frame, total: 45 }));
      this.emitEach([...progress, ...(this.answers.gifEnd ? [this.answers.gifEnd] : [])]);
    }
    if (command.type === 'SaveProjectToFile') {
      this.host.fs.writeBytes(path, new Uint8Array(this.answers.projectBytes));
      this.emit({ type: 'ProjectFileSaved', path, ...this.answers.saved });
    }
    if (command.type === 'LoadProjectFromFile') this.emit({ type: 'ProjectLoaded', path, ...this.answers.loaded });
  }
  saveProjectFile() {
    return Promise.resolve(this.answers.unmountSaveCode);
  }
  encodeMp4(dir: string) {
    const path = mp4OutputPath(dir);
    this.host.fs.writeBytes(path, new Uint8Array(5000));
    return Promise.resolve(path);
  }
}

/** The self-test's surroundings around a fake engine, with the interface's frames `frameGapMs` apart. */
function options(host: Host, answers: Answers, probeWebgl2: () => boolean): SelfTestOptions {
  let time = 0;
  return {
    engine: new FakeEngine(host, answers),
    createSurface: () => ({}) as OffscreenCanvas,
    readVideoFacts: () => Promise.resolve(answers.video),
    readGifFacts: () => answers.gif,
    requestFrame: (callback) => setTimeout(() => callback((time += answers.frameGapMs)), 0),
    waitMs: 50,
    probeWebgl2,
  };
}

async function selfTest(answers: Partial<Answers> = {}, probeWebgl2 = () => true) {
  const host = createBrowserHost({ download: false, totalMemoryBytes: null });
  // The in-memory host would print the report; the test reads it from the call instead.
  const finish = vi.spyOn(host, 'finishSelfTest').mockResolvedValue();
  const selfTestOptions = options(host, { ...PASSING, ...answers }, probeWebgl2);
  const report = await runSelfTest(host, selfTestOptions);
  return { host, engine: selfTestOptions.engine as FakeEngine, finish, report };
}

function details(report: SelfTestReport) {
  return report.checks.map((check) => [check.name, check.ok, check.detail]);
}

describe('runSelfTest', () => {
  it('drives a view through stroke, export, video and project, then cleans up and reports', async () => {
    const { host, engine, finish, report } = await selfTest();
    expect(details(report)).toEqual([
      ...HOST_CHECKS.map((name) => [name, true, undefined]),
      ['GPU adapter', true, 'no WebGPU in this webview → WebGL2 fallback'],
      [ENGINE_START_CHECK, true, 'WebGL2 llvmpipe in 12 ms'],
      [STROKE_EXPORT_CHECK, true, 'PNG 1600x1200, 3 KiB'],
      [MP4_CHECK, true, '400x300 H.264, 30 frames, 1.02 s, 5 KiB'],
      [PROJECT_CHECK, true, '300 bytes, reloaded with 1 stroke'],
      [GIF_CHECK, true, expect.stringMatching(/^1080x1920, 45 frames of 7\/100 s, 3 KiB; interface frames: \d+, longest gap 16 ms$/)],
    ]);
    expect(report.ok).toBe(true);
    expect(finish).toHaveBeenCalledWith(true, JSON.stringify(report, null, 2));

    const [samples] = engine.touches;
    expect(samples).toHaveLength(31 * 6);
    expect(Array.from(samples!.slice(0, 6))).toEqual([1, 120, Math.fround(300 + 80 * Math.sin(1 / 3)), Math.fround(0.6), Math.fround(Math.PI / 2), 0]);
    expect(Array.from(samples!.slice(-6))).toEqual([2, 0, 0, 0, 0, 0]);
    expect(engine.commands.map((command) => command.type)).toEqual([
      'SetBackgroundColor',
      'BeginStroke',
      'ExportImage',
      'BeginFrameSequenceExport',
      'SetProjectId',
      'SaveProjectToFile',
      'Clear',
      'LoadProjectFromFile',
      'SetBackgroundColor',
      'BeginStroke',
      'BeginStroke',
      'BeginStroke',
      'BeginGifExport',
    ]);
    expect(engine.commands[3]).toMatchObject({ dir: '/scrivel/Caches/canvas_frames', scale: 0.5, fps: 30, duration_secs: 1 });
    expect(engine.commands.at(-1)).toMatchObject({ path: '/scrivel/Caches/canvas_export.gif', fps: 15, duration_secs: 3, scale: 1 });
    expect(engine.viewEnded).toBe(true);
    expect(engine.listener).toBeNull();
    expect(host.fs.list(host.paths.document)).toEqual([]);
    expect(host.fs.info('/scrivel/Caches/canvas_export.mp4').exists).toBe(false);
    expect(host.fs.info('/scrivel/Caches/canvas_export.png').exists).toBe(false);
    expect(host.fs.info('/scrivel/Caches/canvas_export.gif').exists).toBe(false);
  });

  it('stops after the engine start when the renderer failed', async () => {
    const { report } = await selfTest({ renderer: { type: 'RendererFailed', message: 'no WebGL2 context' } });
    expect(details(report).slice(4)).toEqual([[ENGINE_START_CHECK, false, 'no WebGL2 context']]);
    expect(report.ok).toBe(false);
  });

  it('fails a wait that is never answered after the wait time, and runs the next check', async () => {
    const { report } = await selfTest({ renderer: null });
    expect(details(report)[4]).toEqual([ENGINE_START_CHECK, false, 'no RendererReady within 0.05 s']);
    expect(report.checks).toHaveLength(9);
  });

  it.each<[string, Partial<Answers>, string, string]>([
    ['a still export the engine cannot do', { stillExport: { type: 'Error', message: 'export failed: no exporter' } }, STROKE_EXPORT_CHECK, 'export failed: no exporter'],
    ['a still export of the wrong size', { stillExport: { ...PASSING.stillExport, width: 800, height: 600 } }, STROKE_EXPORT_CHECK, 'export size 800x600'],
    ['a still export that is no PNG', { stillExport: { ...PASSING.stillExport, base64: 'A'.repeat(4096) } }, STROKE_EXPORT_CHECK, 'exported file is not a PNG'],
    ['a still export without data', { stillExport: { ...PASSING.stillExport, base64: '' } }, STROKE_EXPORT_CHECK, 'empty image data'],
    ['a failed frame export', { frames: { type: 'GifExportFailed', message: 'frame sequence export failed' } }, MP4_CHECK, 'frame sequence export failed'],
    ['another codec', { video: { ...PASSING.video, codec: 'vp9' } }, MP4_CHECK, 'video codec vp9'],
    ['missing packets', { video: { ...PASSING.video, packets: 29 } }, MP4_CHECK, '29 packets for 30 frames'],
    ['a video of another size', { video: { ...PASSING.video, width: 402 } }, MP4_CHECK, 'video 402x300 for frames 401x301'],
    ['a video too long', { video: { ...PASSING.video, duration: 1.06 } }, MP4_CHECK, 'duration 1.06 s'],
    ['a refused save', { saved: { written: false, error: 'disk full' } }, PROJECT_CHECK, 'not written: disk full'],
    ['a small project file', { projectBytes: 200 }, PROJECT_CHECK, 'file of 200 bytes'],
    ['a failed reload', { loaded: { ok: false, stroke_count: 0, error: 'bad file' } }, PROJECT_CHECK, 'reload: ok=false strokes=0 bad file'],
    ['a failed unmount save', { unmountSaveCode: -3 }, PROJECT_CHECK, 'unmount save code -3'],
    ['a failed GIF export', { gifEnd: { type: 'GifExportFailed', message: 'gif write: disk full' } }, GIF_CHECK, 'gif write: disk full'],
    ['a GIF frame without progress', { gifProgress: [1, 2, 4] }, GIF_CHECK, 'progress 4/45 where 3/45 was due'],
    ['GIF progress that stops early', { gifProgress: [1, 2] }, GIF_CHECK, 'progress missing where 3/45 was due'],
    ['an interface that stalls during the export', { frameGapMs: 600 }, GIF_CHECK, "the interface's frames paused for 600 ms during the export"],
    ['a GIF of another size', { gif: { ...PASSING.gif, width: 1080, height: 1080 } }, GIF_CHECK, 'GIF 1080x1080'],
    ['a GIF missing a frame', { gif: { ...PASSING.gif, frames: PASSING.gif.frames.slice(1) } }, GIF_CHECK, '44 GIF frames'],
    ['a GIF with another delay', { gif: { ...PASSING.gif, frames: PASSING.gif.frames.map((frame, k) => ({ ...frame, delay: k === 3 ? 6 : 7 })) } }, GIF_CHECK, 'frame delays 7, 6'],
    ['a GIF that plays once', { gif: { ...PASSING.gif, loopsForever: false } }, GIF_CHECK, 'the GIF does not loop'],
  ])('reports %s with its own text', async (_case, answers, name, detail) => {
    const { report } = await selfTest(answers);
    expect(report.checks.filter((check) => !check.ok).map((check) => [check.name, check.detail])).toEqual([[name, detail]]);
    expect(report.ok).toBe(false);
  });

  it('records a failing host check with its message and runs the rest', async () => {
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    vi.spyOn(host, 'finishSelfTest').mockResolvedValue();
    const readBytes = host.fs.readBytes.bind(host.fs);
    host.fs.readBytes = (path) => readBytes(path).slice(0, 3);
    const report = await runSelfTest(host, options(host, PASSING, () => false));
    expect(details(report).slice(0, 4)).toEqual([
      ['sync file API (scrivel-fs, synchronous XHR)', false, 'read back 0,1,127'],
      ['async bulk transfer (8 MiB)', false, 'read 3 bytes'],
      ['key-value store', true, undefined],
      ['GPU adapter', true, 'no WebGPU in this webview and no WebGL2 context'],
    ]);
    expect(report.checks).toHaveLength(9);
    expect(report.ok).toBe(false);
  });

  it.each<[string, { forceWebgl?: boolean; gpu?: { requestAdapter(): Promise<{ info?: unknown } | null> }; webgl2: boolean }, string]>([
    ['WebGL2 forced', { forceWebgl: true, webgl2: true }, 'WebGL2 forced by the host'],
    ['WebGL2 forced without a context', { forceWebgl: true, webgl2: false }, 'WebGL2 forced by the host, but no WebGL2 context'],
    ['no WebGPU entry point', { webgl2: true }, 'no WebGPU in this webview → WebGL2 fallback'],
    ['no WebGPU adapter', { gpu: { requestAdapter: () => Promise.resolve(null) }, webgl2: true }, 'no WebGPU adapter → WebGL2 fallback'],
    ['neither WebGPU nor WebGL2', { gpu: { requestAdapter: () => Promise.resolve(null) }, webgl2: false }, 'no WebGPU adapter and no WebGL2 context'],
    ['a refused adapter request', { gpu: { requestAdapter: () => Promise.reject(new Error('denied')) }, webgl2: true }, 'no WebGPU adapter (denied) → WebGL2 fallback'],
    ['a WebGPU adapter', { gpu: { requestAdapter: () => Promise.resolve({ info: { vendor: 'mesa' } }) }, webgl2: false }, 'WebGPU {"vendor":"mesa"}'],
  ])('reports the GPU adapter without failing: %s', async (_case, platform, detail) => {
    vi.stubGlobal('navigator', { userAgent: 'test', gpu: platform.gpu });
    try {
      const host = createBrowserHost({ download: false, totalMemoryBytes: null });
      host.forceWebgl = platform.forceWebgl ?? false;
      vi.spyOn(host, 'finishSelfTest').mockResolvedValue();
      const report = await runSelfTest(host, options(host, PASSING, () => platform.webgl2));
      expect(report.checks.find((check) => check.name === 'GPU adapter')).toMatchObject({ ok: true, detail });
      expect(report.ok).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
