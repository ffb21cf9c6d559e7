import { AnimatedExports, type AnimatedExportOptions, type AnimatedExportProgress } from '../engine/animatedExport';
import { setCameraCommand } from '../engine/camera';
import { SAVE_WRITTEN, type EngineClient, type EngineEvent } from '../engine/engineClient';
import { writeStillExport } from '../engine/stillExport';
import { TOUCH_END, TOUCH_MOVE, TOUCH_SAMPLE_FLOATS } from '../../../worker/src/protocol';
import { joinPath } from '../host/paths';
import type { Host } from '../host/types';
import type { GifFacts } from './gifFacts';
import type { VideoFacts } from './videoFacts';

/**
 * The self-test's engine checks: a real engine view on an off-screen surface, driven the way the
 * canvas screen drives it (commands, packed input samples, worker saves, animated exports), with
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
  readGifFacts: (bytes: Uint8Array) => GifFacts;
  /** The interface's animation-frame callback, with the frame's time in milliseconds. */
  requestFrame: (callback: (time: number) => void) => void;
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
export const GIF_CHECK = 'GIF export of a 1080x1920 canvas, 3 s at 15 fps';

const VIEW = { width: 800, height: 600 };
const STILL_EXPORT_SIZE = { width: 1600, height: 1200 };
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const STROKE_SAMPLES = 30;
const EXPORT_DEFAULTS = {
  scale: 1,
  transparentBackground: false,
  progressive: false,
  speedMultiplier: 1,
  wiggleMultiplier: 1,
  watermark: false,
};
const VIDEO_FPS = 30;
const DURATION_TOLERANCE_S = 0.05;
const MIN_PROJECT_BYTES = 200;
const PROJECT_ID = 'selftest';
const PROJECT_META = JSON.stringify({ id: PROJECT_ID, title: 'Self-test', createdAt: 1, updatedAt: 2 });
// A phone story's portrait canvas, exported at full size; the view shows it at a quarter.
const STORY = { width: 1080, height: 1920 };
const STORY_VIEW = { width: 270, height: 480 };
const STORY_VIEW_SCALE = STORY_VIEW.width / STORY.width;
const GIF_SECONDS = 3;
const GIF_FPS = 15;
const GIF_FRAMES = GIF_SECONDS * GIF_FPS;
// Hundredths of a second per frame at 15 frames per second.
const GIF_DELAY = Math.round(100 / GIF_FPS);
/** The interface keeps drawing during an export: no pause between its frames may be longer. */
export const MAX_FRAME_GAP_MS = 500;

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

  /** How many events were recorded so far: a wait from here on ignores the earlier ones. */
  get count(): number {
    return this.events.length;
  }

  /**
   * The first event of one of `types` that `accept` takes, among those recorded from position
   * `since` on; fails naming the first type.
   */
  waitFor(types: readonly string[], accept: (event: EngineEvent) => boolean = () => true, since = 0): Promise<EngineEvent> {
    const matches = (event: EngineEvent) => types.includes(event.type) && accept(event);
    const recorded = this.events.slice(since).find(matches);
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

/** A stroke's samples: moves through `points` in view coordinates, then the end sample. */
function strokeSamples(points: readonly (readonly [number, number])[]): Float32Array<ArrayBuffer> {
  const data = new Float32Array((points.length + 1) * TOUCH_SAMPLE_FLOATS);
  points.forEach(([x, y], i) => data.set([TOUCH_MOVE, x, y, 0.6, Math.PI / 2, 0], i * TOUCH_SAMPLE_FLOATS));
  data[points.length * TOUCH_SAMPLE_FLOATS] = TOUCH_END;
  return data;
}

/** The stroke the check draws: 30 moves along a sine wave. */
function selfTestStrokePoints(): [number, number][] {
  return Array.from({ length: STROKE_SAMPLES }, (_, k) => [120 + 20 * k, 300 + 80 * Math.sin((k + 1) / 3)]);
}

/** The story's strokes in view coordinates: a wave in three colours across the portrait canvas. */
function storyStrokes(): { color: string; points: [number, number][] }[] {
  return ['#E4572E', '#29335C', '#F3A712'].map((color, row) => ({
    color,
    points: Array.from({ length: 24 }, (_, k) => [20 + 10 * k, 120 + 120 * row + 40 * Math.sin(k / 3)]),
  }));
}

/** Times of the interface's animation frames, recorded until `stop`. */
function recordFrames(requestFrame: EngineCheckEnvironment['requestFrame']): { stop(): number[] } {
  const times: number[] = [];
  let running = true;
  const next = (time: number) => {
    if (!running) return;
    times.push(time);
    requestFrame(next);
  };
  requestFrame(next);
  return {
    stop() {
      running = false;
      return times;
    },
  };
}

function longestGap(times: readonly number[]): number {
  let longest = 0;
  for (let i = 1; i < times.length; i += 1) longest = Math.max(longest, times[i]! - times[i - 1]!);
  return longest;
}

export function createEngineChecks(host: Host, folder: string, environment: EngineCheckEnvironment): EngineCheckSuite {
  const { engine } = environment;
  const events = new EventRecorder(environment.waitMs);
  const exports = new AnimatedExports(engine);
  const send = (command: { type: string; [field: string]: unknown }) => engine.sendCommand(JSON.stringify(command));
  engine.setListener((batch) => {
    events.record(batch);
    exports.handleEvents(batch);
  });
  const exportOptions = (patch: Partial<AnimatedExportOptions> & Pick<AnimatedExportOptions, 'format' | 'durationSecs'>) => ({
    ...EXPORT_DEFAULTS,
    cacheDir: host.paths.cache,
    fps: VIDEO_FPS,
    ...patch,
  });

  /** Draws a stroke through the input path and waits until the engine has committed it. */
  const drawStroke = async (color: string, points: readonly (readonly [number, number])[]): Promise<void> => {
    const since = events.count;
    const [x, y] = points[0]!;
    send({ type: 'BeginStroke', x, y, pressure: 0.6, tilt: Math.PI / 2, azimuth: 0, color, width: 24, opacity: 1, brush_id: 'monoline', is_eraser: false });
    engine.sendTouches(strokeSamples(points.slice(1)));
    await events.waitFor(['UndoRedoChanged'], (event) => event.can_undo === true, since).catch(() => {
      throw new Error('stroke not committed');
    });
  };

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
    await drawStroke('#E4572E', [[100, 300], ...selfTestStrokePoints()]);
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
    const since = events.count;
    const { path: videoPath } = await exports.begin(exportOptions({ format: 'mp4', durationSecs: 1, scale: 0.5 })).result;
    const finished = await events.waitFor(['FrameSequenceExported'], () => true, since);
    const frames = Number(finished.frames);
    const fps = Number(finished.fps) || VIDEO_FPS;
    const frameSize = { width: Number(finished.width), height: Number(finished.height) };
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

  /**
   * A new view on a portrait canvas, three strokes, and its GIF as the export screen asks for it;
   * the file is read back frame by frame, and the interface must have kept getting frames.
   */
  const gifExport = async (): Promise<string> => {
    const since = events.count;
    engine.endView();
    engine.beginView();
    const camera = setCameraCommand({ tx: 0, ty: 0, scale: STORY_VIEW_SCALE, rotation: 0 });
    engine.startView(STORY.width, STORY.height, environment.createSurface(STORY_VIEW.width, STORY_VIEW.height), STORY_VIEW, STORY_VIEW, [
      JSON.stringify(camera),
    ]);
    const ready = await events.waitFor(['RendererReady', 'RendererFailed'], () => true, since);
    if (ready.type === 'RendererFailed') throw new Error(String(ready.message));
    send({ type: 'SetBackgroundColor', color: '#FBF7EF', record: false });
    for (const stroke of storyStrokes()) await drawStroke(stroke.color, stroke.points);

    const progress: AnimatedExportProgress[] = [];
    const frames = recordFrames(environment.requestFrame);
    let frameTimes: number[] = [];
    let path: string;
    try {
      const job = exports.begin(exportOptions({ format: 'gif', durationSecs: GIF_SECONDS, fps: GIF_FPS }), {
        onProgress: (update) => progress.push(update),
      });
      ({ path } = await job.result);
    } finally {
      frameTimes = frames.stop();
    }
    const expected = Array.from({ length: GIF_FRAMES }, (_, k) => `${k + 1}/${GIF_FRAMES}`);
    const reported = progress.map((update) => `${update.frame}/${update.total}`);
    const wrong = expected.findIndex((due, k) => reported[k] !== due);
    if (wrong !== -1 || reported.length !== expected.length) {
      const at = wrong === -1 ? expected.length : wrong;
      throw new Error(`progress ${reported[at] ?? 'missing'} where ${expected[at] ?? 'none'} was due`);
    }
    if (frameTimes.length < 2) throw new Error('the interface got no frames during the export');
    const gap = longestGap(frameTimes);
    if (gap > MAX_FRAME_GAP_MS) throw new Error(`the interface's frames paused for ${Math.round(gap)} ms during the export`);

    let facts: GifFacts;
    let size: number;
    try {
      const bytes = await host.asyncFs.readBytes(path);
      size = bytes.length;
      facts = environment.readGifFacts(bytes);
    } finally {
      host.fs.remove(path);
    }
    if (facts.width !== STORY.width || facts.height !== STORY.height) throw new Error(`GIF ${facts.width}x${facts.height}`);
    if (facts.frames.length !== GIF_FRAMES) throw new Error(`${facts.frames.length} GIF frames`);
    const delays = [...new Set(facts.frames.map((frame) => frame.delay))];
    if (delays.length !== 1 || delays[0] !== GIF_DELAY) throw new Error(`frame delays ${delays.join(', ')}`);
    if (!facts.loopsForever) throw new Error('the GIF does not loop');
    return (
      `${facts.width}x${facts.height}, ${facts.frames.length} frames of ${GIF_DELAY}/100 s, ${kib(size)} KiB; ` +
      `interface frames: ${frameTimes.length}, longest gap ${Math.round(gap)} ms`
    );
  };

  return {
    checks: [
      { name: ENGINE_START_CHECK, run: startEngine },
      { name: STROKE_EXPORT_CHECK, run: strokeAndStillExport },
      { name: MP4_CHECK, run: mp4Export },
      { name: PROJECT_CHECK, run: projectSaveAndReload },
      { name: GIF_CHECK, run: gifExport },
    ],
    rendererFailed: () => events.has('RendererFailed'),
    close() {
      engine.endView();
      engine.setListener(null);
    },
  };
}
