import { setCameraCommand } from '../engine/camera';
import { SAVE_WRITTEN, type EngineClient, type EngineEvent } from '../engine/engineClient';
import { writeStillExport } from '../engine/stillExport';
import { TOUCH_END, TOUCH_MOVE, TOUCH_SAMPLE_FLOATS } from '../../../worker/src/protocol';
import { joinPath } from '../host/paths';
import type { Host } from '../host/types';
import type { VideoFacts } from './videoFacts';

/**
 * The self-test's engine checks: a real engine view on an off-screen surface, driven the way the
 * canvas screen drives it (commands, packed input samples, worker saves and video encoding), with
 * every engine event recorded from the start.
 */

export type SelfTestEngine = Pick<
  EngineClient,
  'beginView' | 'startView' | 'endView' | 'sendCommand' | 'sendTouches' | 'setListener' | 'saveProjectFile' | 'encodeMp4'
>;

export interface NamedCheck {
  name: string;
  run: () => Promise<string | void> | string | void;
}

export interface EngineCheckEnvironment {
  engine: SelfTestEngine;
  createSurface: (width: number, height: number) => OffscreenCanvas;
  readVideoFacts: (bytes: Uint8Array) => Promise<VideoFacts>;
  waitMs: number;
}

export interface EngineCheckSuite {
  checks: NamedCheck[];
  /** True once a `RendererFailed` arrived: the checks after the engine start are then not run. */
  rendererFailed(): boolean;
  /** Closes the view and stops listening. */
  close(): void;
}

export const ENGINE_WAIT_MS = 30_000;
export const ENGINE_START_CHECK = 'engine start (engine worker + renderer)';
export const STROKE_EXPORT_CHECK = 'stroke through the input path + still export';
export const MP4_CHECK = 'MP4 export (engine frames + WebCodecs H.264)';
export const PROJECT_CHECK = 'project save to disk and reload';

const VIEW = { width: 800, height: 600 };
const STILL_EXPORT_SIZE = { width: 1600, height: 1200 };
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const STROKE_SAMPLES = 30;
const FRAMES_FOLDER = 'selftest_frames';
const VIDEO_FPS = 30;
const DURATION_TOLERANCE_S = 0.05;
const MIN_PROJECT_BYTES = 200;
const PROJECT_ID = 'selftest';
const PROJECT_META = JSON.stringify({ id: PROJECT_ID, title: 'Self-test', createdAt: 1, updatedAt: 2 });

function kib(bytes: number): number {
  return Math.round(bytes / 1024);
}

function even(size: number): number {
  return size - (size % 2);
}

/** Every engine event since the recorder was made; a wait is met by a recorded event or the next one. */
class EventRecorder {
  private readonly events: EngineEvent[] = [];
  private readonly waiters = new Set<{ matches: (event: EngineEvent) => boolean; resolve: (event: EngineEvent) => void }>();

  constructor(private readonly waitMs: number) {}

  readonly record = (batch: EngineEvent[]): void => {
    for (const event of batch) {
      this.events.push(event);
      for (const waiter of [...this.waiters]) {
        if (!waiter.matches(event)) continue;
        this.waiters.delete(waiter);
        waiter.resolve(event);
      }
    }
  };

  has(type: string): boolean {
    return this.events.some((event) => event.type === type);
  }

  /** The first event of one of `types` that `accept` takes; fails naming the first type. */
  waitFor(types: readonly string[], accept: (event: EngineEvent) => boolean = () => true): Promise<EngineEvent> {
    const matches = (event: EngineEvent) => types.includes(event.type) && accept(event);
    const recorded = this.events.find(matches);
    if (recorded) return Promise.resolve(recorded);
    return new Promise((resolve, reject) => {
      const waiter = {
        matches,
        resolve: (event: EngineEvent) => {
          clearTimeout(timer);
          resolve(event);
        },
      };
      const timer = setTimeout(() => {
        this.waiters.delete(waiter);
        reject(new Error(`no ${types[0]} within ${this.waitMs / 1000} s`));
      }, this.waitMs);
      this.waiters.add(waiter);
    });
  }
}

/** The stroke the check draws: 30 moves along a sine wave, then the end sample. */
function selfTestStrokeSamples(): Float32Array<ArrayBuffer> {
  const data = new Float32Array((STROKE_SAMPLES + 1) * TOUCH_SAMPLE_FLOATS);
  for (let i = 1; i <= STROKE_SAMPLES; i += 1) {
    data.set([TOUCH_MOVE, 100 + 20 * i, 300 + 80 * Math.sin(i / 3), 0.6, Math.PI / 2, 0], (i - 1) * TOUCH_SAMPLE_FLOATS);
  }
  data[STROKE_SAMPLES * TOUCH_SAMPLE_FLOATS] = TOUCH_END;
  return data;
}

export function createEngineChecks(host: Host, folder: string, environment: EngineCheckEnvironment): EngineCheckSuite {
  const { engine } = environment;
  const events = new EventRecorder(environment.waitMs);
  const send = (command: { type: string; [field: string]: unknown }) => engine.sendCommand(JSON.stringify(command));
  engine.setListener(events.record);

  const startEngine = async (): Promise<string> => {
    engine.beginView();
    engine.startView(
      VIEW.width,
      VIEW.height,
      environment.createSurface(VIEW.width, VIEW.height),
      VIEW,
      VIEW,
      [JSON.stringify(setCameraCommand({ tx: 0, ty: 0, scale: 1, rotation: 0 }))],
    );
    const outcome = await events.waitFor(['RendererReady', 'RendererFailed']);
    if (outcome.type === 'RendererFailed') throw new Error(String(outcome.message));
    return `${String(outcome.backend)} ${String(outcome.adapter)} in ${Math.round(Number(outcome.build_ms))} ms`;
  };

  const strokeAndStillExport = async (): Promise<string> => {
    send({ type: 'SetBackgroundColor', color: '#FFFFFF', record: false });
    send({
      type: 'BeginStroke',
      x: 100,
      y: 300,
      pressure: 0.6,
      tilt: Math.PI / 2,
      azimuth: 0,
      color: '#E4572E',
      width: 24,
      opacity: 1,
      brush_id: 'monoline',
      is_eraser: false,
    });
    engine.sendTouches(selfTestStrokeSamples());
    await events.waitFor(['UndoRedoChanged'], (event) => event.can_undo === true).catch(() => {
      throw new Error('stroke not committed');
    });
    send({ type: 'ExportImage', format: 'png', watermark: false });
    // A still export that fails answers with an `Error` whose message begins with "export".
    const exported = await events.waitFor(
      ['ImageExported', 'Error'],
      (event) => event.type === 'ImageExported' || String(event.message).startsWith('export'),
    );
    if (exported.type === 'Error') throw new Error(String(exported.message));
    const { width, height } = exported;
    if (width !== STILL_EXPORT_SIZE.width || height !== STILL_EXPORT_SIZE.height) {
      throw new Error(`export size ${String(width)}x${String(height)}`);
    }
    // The picture takes the road of a real export: decoded into the cache folder.
    const base64 = String(exported.base64);
    const path = await writeStillExport(host.asyncFs, host.paths.cache, { base64, format: String(exported.format) });
    try {
      const written = await host.asyncFs.readBytes(path);
      if (!PNG_SIGNATURE.every((byte, index) => written[index] === byte)) throw new Error('exported file is not a PNG');
    } finally {
      host.fs.remove(path);
    }
    return `PNG ${width}x${height}, ${kib(0.75 * base64.length)} KiB`;
  };

  const mp4Export = async (): Promise<string> => {
    const dir = joinPath(host.paths.cache, FRAMES_FOLDER);
    send({ type: 'BeginFrameSequenceExport', watermark: false, dir, duration_secs: 1, fps: VIDEO_FPS, scale: 0.5, progressive: false });
    const finished = await events.waitFor(['FrameSequenceExported', 'GifExportFailed']);
    if (finished.type === 'GifExportFailed') throw new Error(String(finished.message));
    const frames = Number(finished.frames);
    const fps = Number(finished.fps) || VIDEO_FPS;
    const frameSize = { width: Number(finished.width), height: Number(finished.height) };
    const videoPath = await engine.encodeMp4(dir, fps);
    let size: number;
    let video: VideoFacts;
    try {
      const bytes = await host.asyncFs.readBytes(videoPath);
      size = bytes.length;
      video = await environment.readVideoFacts(bytes);
    } finally {
      host.fs.remove(videoPath);
    }
    if (video.codec !== 'avc') throw new Error(`video codec ${String(video.codec)}`);
    if (video.packets !== frames) throw new Error(`${video.packets} packets for ${frames} frames`);
    if (video.width !== even(frameSize.width) || video.height !== even(frameSize.height)) {
      throw new Error(`video ${video.width}x${video.height} for frames ${frameSize.width}x${frameSize.height}`);
    }
    if (Math.abs(video.duration - frames / fps) > DURATION_TOLERANCE_S) {
      throw new Error(`duration ${video.duration.toFixed(2)} s`);
    }
    return `${video.width}x${video.height} H.264, ${video.packets} frames, ${video.duration.toFixed(2)} s, ${kib(size)} KiB`;
  };

  const projectSaveAndReload = async (): Promise<string> => {
    const path = joinPath(folder, `${PROJECT_ID}.scrivfile`);
    send({ type: 'SetProjectId', id: PROJECT_ID });
    send({ type: 'SaveProjectToFile', path, meta_json: PROJECT_META, allow_empty: false, project_id: PROJECT_ID });
    const saved = await events.waitFor(['ProjectFileSaved'], (event) => event.path === path);
    if (saved.written !== true) throw new Error(`not written: ${String(saved.error)}`);
    const size = (await host.asyncFs.readBytes(path)).length;
    if (size <= MIN_PROJECT_BYTES) throw new Error(`file of ${size} bytes`);
    send({ type: 'Clear' });
    send({ type: 'LoadProjectFromFile', path, view_width: VIEW.width, view_height: VIEW.height, padding: 32 });
    const loaded = await events.waitFor(['ProjectLoaded'], (event) => event.path === path);
    if (loaded.ok !== true || loaded.stroke_count !== 1) {
      throw new Error(`reload: ok=${String(loaded.ok)} strokes=${String(loaded.stroke_count)} ${String(loaded.error ?? '')}`.trimEnd());
    }
    // The save the canvas screen runs when it closes: synchronous inside the worker, then to disk.
    const code = await engine.saveProjectFile(path, PROJECT_META, PROJECT_ID, true);
    if (code !== SAVE_WRITTEN) throw new Error(`unmount save code ${code}`);
    return `${size} bytes, reloaded with ${String(loaded.stroke_count)} stroke`;
  };

  return {
    checks: [
      { name: ENGINE_START_CHECK, run: startEngine },
      { name: STROKE_EXPORT_CHECK, run: strokeAndStillExport },
      { name: MP4_CHECK, run: mp4Export },
      { name: PROJECT_CHECK, run: projectSaveAndReload },
    ],
    rendererFailed: () => events.has('RendererFailed'),
    close() {
      engine.endView();
      engine.setListener(null);
    },
  };
}
