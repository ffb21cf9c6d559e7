// The engine worker's message handling: one inbox chain, the frame loop, drains with the files
// the events announce, and fatal handling. The platform (posting, module loading, frame
// callbacks, the GPU probe, video encoding) comes in through `WorkerPlatform`, so the same code
// runs in the module worker and under node against the real engine module.

import { isEngineFault, type EngineModule, type WebEngine } from './engineModule';
import {
  TOUCH_SAMPLE_FLOATS,
  type FileBytes,
  type WorkerReply,
  type WorkerRequest,
} from './protocol';
import { loadProjectPath } from './projectCommand';

export type Mp4Result = { bytes: Uint8Array } | { error: string };

export interface WorkerPlatform {
  post(message: WorkerReply, transfer: Transferable[]): void;
  loadModule(moduleUrl: string): Promise<EngineModule>;
  /** The worker's animation-frame callback, absent where workers have none. */
  requestAnimationFrame?: (callback: () => void) => void;
  setTimeout(callback: () => void, milliseconds: number): void;
  now(): number;
  /** Whether a WebGPU adapter can be had; false without an entry point or on any failure. */
  webGpuAdapterAvailable(): Promise<boolean>;
  encodeMp4(module: EngineModule, dir: string, fps: number): Promise<Mp4Result>;
  log(text: string): void;
}

const FRAME_INTERVAL_MS = 1000 / 60;
// A sticker is written like a GIF: its file has to leave the worker too, or the export would
// report a file that never reaches the disk.
const ANNOUNCING_EVENTS = /"(ProjectFileSaved|GifExported|StickerExported)"/;

export interface EngineWorker {
  receive(message: WorkerRequest): void;
  /** Resolves once every message received so far has been handled. */
  idle(): Promise<void>;
}

export function createEngineWorker(platform: WorkerPlatform): EngineWorker {
  let module: EngineModule | undefined;
  let engine: WebEngine | undefined;
  let fatal = false;
  let running = false;
  let scheduled = false;
  const timeOrigin = platform.now();
  let inbox: Promise<void> = Promise.resolve();

  const fail = (error: unknown): void => {
    if (fatal) return;
    fatal = true;
    running = false;
    const message = error instanceof Error ? error.message : String(error);
    platform.post({ t: 'fatal', message }, []);
  };

  const drain = (): void => {
    if (!engine || !module) return;
    const json = engine.drainEvents();
    if (json === '[]') return;
    const files = announcedFiles(module, json);
    platform.post(
      { t: 'events', json, files },
      files.map((file) => file.bytes.buffer),
    );
  };

  // Keeps ticking while GPU work is pending, so read-backs asked for on leaving a view finish.
  const wantsFrames = (): boolean => running || (engine?.gpuWorkPending() ?? false);

  const frame = (): void => {
    scheduled = false;
    if (fatal || !engine || !wantsFrames()) return;
    try {
      engine.renderFrame((platform.now() - timeOrigin) / 1000);
      drain();
    } catch (error) {
      fail(error);
      return;
    }
    schedule();
  };

  const schedule = (): void => {
    if (scheduled) return;
    scheduled = true;
    if (platform.requestAnimationFrame) platform.requestAnimationFrame(frame);
    else platform.setTimeout(frame, FRAME_INTERVAL_MS);
  };

  const boot = async (moduleUrl: string): Promise<void> => {
    if (engine || fatal) return;
    try {
      const loaded = await platform.loadModule(moduleUrl);
      engine = new loaded.WebEngine();
      module = loaded;
      platform.post({ t: 'booted' }, []);
    } catch (error) {
      fail(error);
    }
  };

  const attach = async (message: Extract<WorkerRequest, { t: 'attach' }>): Promise<void> => {
    if (!engine) return;
    const useWebgl2 = message.forceWebgl || !(await platform.webGpuAdapterAvailable());
    platform.log(`[MorvoEngine] attach: ${useWebgl2 ? 'WebGL2' : 'WebGPU'} chosen`);
    try {
      engine.attachCanvas(
        message.canvas,
        message.gpuWidth,
        message.gpuHeight,
        message.viewWidth,
        message.viewHeight,
        useWebgl2,
      );
    } catch (error) {
      if (isEngineFault(error)) throw error;
      const text = error instanceof Error ? error.message : String(error);
      const json = JSON.stringify([
        { type: 'RendererFailed', message: `no WebGPU adapter nor WebGL2 context: ${text}` },
      ]);
      platform.post({ t: 'events', json, files: [] }, []);
    }
  };

  const applyTouches = (data: Float32Array): void => {
    if (!engine) return;
    const complete = data.length - (data.length % TOUCH_SAMPLE_FLOATS);
    for (let i = 0; i < complete; i += TOUCH_SAMPLE_FLOATS) {
      const phase = data[i]!;
      // The binding takes the phase as a byte: anything that is not one passes as 0 (ignored).
      const byte = Number.isInteger(phase) && phase >= 0 && phase <= 255 ? phase : 0;
      engine.touch(byte, data[i + 1]!, data[i + 2]!, data[i + 3]!, data[i + 4]!, data[i + 5]!);
    }
  };

  const command = (json: string): void => {
    if (!engine || !module) return;
    engine.command(json);
    // The project bytes were put only for this command: do not keep them in memory.
    const path = loadProjectPath(json);
    if (path !== undefined) module.fsTake(path);
  };

  const save = (message: Extract<WorkerRequest, { t: 'save' }>): void => {
    if (!engine || !module) return;
    const code = engine.saveProjectFile(
      message.path,
      message.metaJson,
      message.projectId,
      message.allowEmpty,
    );
    const bytes = code === 1 ? module.fsTake(message.path) : undefined;
    if (bytes) {
      platform.post({ t: 'saved', id: message.id, code, file: { path: message.path, bytes } }, [
        bytes.buffer,
      ]);
    } else {
      platform.post({ t: 'saved', id: message.id, code }, []);
    }
  };

  const encodeMp4 = (message: Extract<WorkerRequest, { t: 'encodeMp4' }>): void => {
    if (!module) return;
    const { id } = message;
    void platform
      .encodeMp4(module, message.dir, message.fps)
      .catch((error: unknown): Mp4Result => ({
        error: error instanceof Error ? error.message : String(error),
      }))
      .then((result) => {
        if ('bytes' in result) platform.post({ t: 'mp4', id, bytes: result.bytes }, [result.bytes.buffer]);
        else platform.post({ t: 'mp4', id, error: result.error }, []);
      });
  };

  const dispatch = async (message: WorkerRequest): Promise<void> => {
    switch (message.t) {
      case 'boot':
        return;
      case 'init':
        engine?.init(message.canvasWidth, message.canvasHeight);
        return;
      case 'attach':
        return attach(message);
      case 'release':
        engine?.releaseSurface();
        return;
      case 'cmd':
        return command(message.json);
      case 'touches':
        return applyTouches(message.data);
      case 'putFile':
        module?.fsPut(message.path, message.bytes);
        return;
      case 'save':
        return save(message);
      case 'loop':
        running = message.running;
        if (running) schedule();
        return;
      case 'encodeMp4':
        return encodeMp4(message);
    }
  };

  const handle = async (message: WorkerRequest): Promise<void> => {
    if (message.t === 'boot') return boot(message.moduleUrl);
    if (fatal || !engine || !module) return;
    try {
      await dispatch(message);
      if (!running) {
        drain();
        if (engine.gpuWorkPending()) schedule();
      }
    } catch (error) {
      fail(error);
    }
  };

  return {
    receive(message) {
      inbox = inbox.then(() => handle(message));
    },
    idle() {
      return inbox;
    },
  };
}

/** The files a drained batch announces, taken out of the table in event order. */
function announcedFiles(module: EngineModule, json: string): FileBytes[] {
  if (!ANNOUNCING_EVENTS.test(json)) return [];
  let events: unknown;
  try {
    events = JSON.parse(json);
  } catch {
    return [];
  }
  if (!Array.isArray(events)) return [];
  const files: FileBytes[] = [];
  for (const event of events as unknown[]) {
    if (typeof event !== 'object' || event === null) continue;
    const { type, path, written } = event as Record<string, unknown>;
    if (typeof path !== 'string') continue;
    const announces =
      (type === 'ProjectFileSaved' && written === true) ||
      type === 'GifExported' ||
      type === 'StickerExported';
    if (!announces) continue;
    const bytes = module.fsTake(path);
    if (bytes) files.push({ path, bytes });
  }
  return files;
}
