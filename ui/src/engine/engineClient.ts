/**
 * The interface's only way to the engine: owns the engine worker, keeps every message in order
 * (one chain out, including the file reads a command needs; one chain in, including the file
 * writes a batch announces), answers numbered save and video requests, and turns a worker crash
 * into an ordinary `RendererFailed` event.
 */

import { loadProjectPath } from '../../../worker/src/projectCommand';
import type { FileBytes, WorkerReply, WorkerRequest } from '../../../worker/src/protocol';
import { getHost } from '../host/host';
import { EXPECTED_ENGINE_BUILD } from './buildInfo';
import { dirname, joinPath, normalizePath } from '../host/paths';
import type { AsyncFileApi } from '../host/types';

export interface EngineEvent {
  type: string;
  [field: string]: unknown;
}

export type EngineListener = (events: EngineEvent[]) => void;

export interface StrokeConfig {
  color: string;
  strokeWidth: number;
  opacity: number;
  brushId: string;
  isEraser: boolean;
}

export const DEFAULT_STROKE_CONFIG: StrokeConfig = {
  color: '#000000',
  strokeWidth: 4,
  opacity: 1,
  brushId: 'monoline',
  isEraser: false,
};

/** Save results: written, skipped, no engine, refused or failed, engine crashed. */
export const SAVE_WRITTEN = 1;
export const SAVE_SKIPPED = 0;
export const SAVE_NO_ENGINE = -1;
export const SAVE_FAILED = -3;
export const SAVE_ENGINE_CRASHED = -4;

export const MP4_FILE_NAME = 'canvas_export.mp4';

export interface EngineWorkerHandle {
  postMessage(message: WorkerRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface EngineClientEnvironment {
  createWorker(): EngineWorkerHandle;
  /** Absolute address of the engine binding module. */
  moduleUrl(): string;
  files(): AsyncFileApi;
  forceWebgl(): boolean;
  log(text: string): void;
}

/** Where the video of a frame folder is written: beside the folder. */
export function mp4OutputPath(dir: string): string {
  return joinPath(dirname(normalizePath(dir)), MP4_FILE_NAME);
}

/**
 * Rewrites a batch after the announced file at `path` could not be written, so the screens see
 * a failed save or export instead of a success.
 */
export function markWriteFailed(events: EngineEvent[], path: string, failure: string): EngineEvent[] {
  return events.map((event) => {
    if (event.path !== path) return event;
    if (event.type === 'ProjectFileSaved') return { ...event, written: false, error: failure };
    if (event.type === 'GifExported' || event.type === 'StickerExported') {
      return { type: 'GifExportFailed', message: `write ${path}: ${failure}` };
    }
    return event;
  });
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface PendingEncoding {
  dir: string;
  resolve(path: string): void;
  reject(error: Error): void;
}

export class EngineClient {
  private worker: EngineWorkerHandle | null = null;
  private booted = false;
  private viewReady = false;
  private queued: string[] = [];
  private outbox: Promise<void> = Promise.resolve();
  private inbox: Promise<void> = Promise.resolve();
  private listener: EngineListener | null = null;
  private readonly observers = new Set<EngineListener>();
  /**
   * The project the engine was last given by a screen. The engine is shared: a screen whose
   * project is no longer the engine's must not save the engine's document under its own file.
   */
  assignedProjectId: string | null = null;
  private strokeConfig: StrokeConfig = { ...DEFAULT_STROKE_CONFIG };
  private readonly strokeConfigListeners = new Set<(config: StrokeConfig) => void>();
  private nextRequest = 1;
  private readonly pendingSaves = new Map<number, (code: number) => void>();
  private readonly pendingEncodings = new Map<number, PendingEncoding>();
  private readonly writeQueues = new Map<string, Promise<void>>();

  constructor(private readonly environment: EngineClientEnvironment) {}

  setListener(listener: EngineListener | null): void {
    this.listener = listener;
  }

  /** Every batch also goes to the observers, whether or not a view listens. */
  observe(observer: EngineListener): () => void {
    this.observers.add(observer);
    return () => this.observers.delete(observer);
  }

  /** Delivers a batch made on the interface side, in order with the engine's batches. */
  emitLocal(events: EngineEvent[]): void {
    this.deliver(async () => events);
  }

  get currentStrokeConfig(): StrokeConfig {
    return this.strokeConfig;
  }

  setStrokeConfig(patch: Partial<StrokeConfig>): void {
    this.strokeConfig = { ...this.strokeConfig, ...patch };
    for (const listener of [...this.strokeConfigListeners]) listener(this.strokeConfig);
  }

  onStrokeConfigChange(listener: (config: StrokeConfig) => void): () => void {
    this.strokeConfigListeners.add(listener);
    return () => this.strokeConfigListeners.delete(listener);
  }

  get hasWorker(): boolean {
    return this.worker !== null;
  }

  beginView(): void {
    this.viewReady = false;
    this.queued = [];
  }

  startView(
    canvasWidth: number,
    canvasHeight: number,
    canvas: OffscreenCanvas,
    gpuSize: { width: number; height: number },
    viewSize: { width: number; height: number },
    initialCommands: readonly string[],
  ): void {
    this.ensureWorker();
    this.post({ t: 'init', canvasWidth, canvasHeight });
    this.post(
      {
        t: 'attach',
        canvas,
        gpuWidth: gpuSize.width,
        gpuHeight: gpuSize.height,
        viewWidth: viewSize.width,
        viewHeight: viewSize.height,
        forceWebgl: this.environment.forceWebgl(),
      },
      [canvas],
    );
    this.post({ t: 'loop', running: true });
    this.viewReady = true;
    const queued = this.queued;
    this.queued = [];
    for (const command of [...initialCommands, ...queued]) this.sendCommand(command);
  }

  endView(): void {
    this.viewReady = false;
    this.queued = [];
    if (!this.worker) return;
    this.post({ t: 'loop', running: false });
    this.post({ t: 'release' });
  }

  sendCommand(json: string): void {
    if (!this.viewReady) {
      this.queued.push(json);
      return;
    }
    const path = loadProjectPath(json);
    if (path !== undefined) {
      const worker = this.worker;
      this.enqueue(async () => {
        try {
          const bytes = await this.environment.files().readBytes(path);
          worker?.postMessage({ t: 'putFile', path, bytes }, [bytes.buffer as ArrayBuffer]);
        } catch {
          this.environment.log(`[engine] cannot read ${path}`);
        }
      });
    }
    this.post({ t: 'cmd', json });
  }

  sendTouches(data: Float32Array<ArrayBuffer>): void {
    if (!this.viewReady) return;
    this.post({ t: 'touches', data }, [data.buffer]);
  }

  saveProjectFile(path: string, metaJson: string, projectId: string, allowEmpty: boolean): Promise<number> {
    if (!this.worker) return Promise.resolve(SAVE_NO_ENGINE);
    const id = this.nextRequest++;
    const reply = new Promise<number>((resolve) => this.pendingSaves.set(id, resolve));
    this.post({ t: 'save', id, path, metaJson, projectId, allowEmpty });
    return reply;
  }

  encodeMp4(dir: string, fps: number): Promise<string> {
    if (!this.worker) return Promise.reject(new Error('engine not running'));
    const id = this.nextRequest++;
    const reply = new Promise<string>((resolve, reject) =>
      this.pendingEncodings.set(id, { dir, resolve, reject }),
    );
    this.post({ t: 'encodeMp4', id, dir, fps });
    return reply;
  }

  private ensureWorker(): void {
    if (this.worker) return;
    const worker = this.environment.createWorker();
    this.worker = worker;
    this.booted = false;
    worker.onmessage = (event) => {
      if (this.worker === worker) this.receive(event.data);
    };
    worker.onerror = (event) => {
      if (this.worker === worker) this.crash(event.message || 'engine worker error');
    };
    this.post({ t: 'boot', moduleUrl: this.environment.moduleUrl() });
  }

  private enqueue(step: () => Promise<void> | void): void {
    this.outbox = this.outbox.then(step).catch((error: unknown) => {
      this.environment.log(`[engine] message not sent: ${errorText(error)}`);
    });
  }

  private post(message: WorkerRequest, transfer: Transferable[] = []): void {
    const worker = this.worker;
    this.enqueue(() => worker?.postMessage(message, transfer));
  }

  private receive(reply: WorkerReply): void {
    switch (reply.t) {
      case 'booted':
        this.booted = true;
        return;
      case 'fatal':
        this.crash(reply.message);
        return;
      case 'events':
        this.deliver(() => this.writeAnnounced(reply.json, reply.files));
        return;
      case 'saved':
        void this.finishSave(reply.id, reply.code, reply.file);
        return;
      case 'mp4':
        void this.finishEncoding(reply);
        return;
    }
  }

  /** Runs a batch's preparation and delivery on the inbox chain. */
  private deliver(prepare: () => Promise<EngineEvent[] | null>): void {
    this.inbox = this.inbox
      .then(async () => {
        const events = await prepare();
        if (!events) return;
        this.listener?.(events);
        for (const observer of [...this.observers]) observer(events);
      })
      .catch((error: unknown) => this.environment.log(`[engine] event listener failed: ${errorText(error)}`));
  }

  private async writeAnnounced(json: string, files: FileBytes[]): Promise<EngineEvent[] | null> {
    const failures: { path: string; failure: string }[] = [];
    for (const file of files) {
      try {
        await this.writeFile(file.path, file.bytes);
      } catch (error) {
        failures.push({ path: file.path, failure: errorText(error) });
      }
    }
    let events: EngineEvent[];
    try {
      const parsed: unknown = JSON.parse(json);
      if (!Array.isArray(parsed)) throw new Error('not an array');
      events = parsed as EngineEvent[];
    } catch {
      this.environment.log('[engine] event batch dropped');
      return null;
    }
    for (const { path, failure } of failures) events = markWriteFailed(events, path, failure);
    return events;
  }

  /** Writes of one path happen one after the other, in the order they were asked for. */
  private writeFile(path: string, bytes: Uint8Array): Promise<void> {
    const previous = this.writeQueues.get(path) ?? Promise.resolve();
    const write = previous.catch(() => undefined).then(() => this.environment.files().writeBytes(path, bytes));
    this.writeQueues.set(path, write);
    const forget = () => {
      if (this.writeQueues.get(path) === write) this.writeQueues.delete(path);
    };
    write.then(forget, forget);
    return write;
  }

  private async finishSave(id: number, code: number, file: FileBytes | undefined): Promise<void> {
    const resolve = this.pendingSaves.get(id);
    if (!resolve) return;
    this.pendingSaves.delete(id);
    if (code !== SAVE_WRITTEN || !file) {
      resolve(code);
      return;
    }
    try {
      await this.writeFile(file.path, file.bytes);
      resolve(SAVE_WRITTEN);
    } catch {
      this.environment.log(`[engine] save ${file.path} failed`);
      resolve(SAVE_FAILED);
    }
  }

  private async finishEncoding(reply: Extract<WorkerReply, { t: 'mp4' }>): Promise<void> {
    const pending = this.pendingEncodings.get(reply.id);
    if (!pending) return;
    this.pendingEncodings.delete(reply.id);
    if (!('bytes' in reply)) {
      pending.reject(new Error(reply.error || 'MP4 encoding failed'));
      return;
    }
    const path = mp4OutputPath(pending.dir);
    try {
      await this.writeFile(path, reply.bytes);
      pending.resolve(path);
    } catch (error) {
      pending.reject(new Error(errorText(error)));
    }
  }

  private crash(message: string): void {
    this.environment.log(`[engine] fatal: ${message} (booted: ${this.booted})`);
    this.worker?.terminate();
    this.worker = null;
    this.booted = false;
    this.viewReady = false;
    this.queued = [];
    for (const resolve of this.pendingSaves.values()) resolve(SAVE_ENGINE_CRASHED);
    this.pendingSaves.clear();
    for (const pending of this.pendingEncodings.values()) pending.reject(new Error(`engine crashed: ${message}`));
    this.pendingEncodings.clear();
    this.emitLocal([{ type: 'RendererFailed', message: `engine crashed: ${message}` }]);
  }
}

/** The page's engine files: the worker script and the binding module in "/engine/". */
function browserEnvironment(): EngineClientEnvironment {
  return {
    createWorker: () =>
      new Worker(new URL('../../../worker/src/main.ts', import.meta.url), {
        type: 'module',
        name: 'scrivel-engine',
      }) as unknown as EngineWorkerHandle,
    moduleUrl: () => new URL('/engine/scrivel-engine.js', globalThis.location.href).href,
    files: () => getHost().asyncFs,
    forceWebgl: () => getHost().forceWebgl,
    log: (text) => console.error(text),
  };
}

export const engineClient = new EngineClient(browserEnvironment());

/** Serialises a command object and sends it. */
export function sendEngineCommand(command: { type: string; [field: string]: unknown }): void {
  engineClient.sendCommand(JSON.stringify(command));
}

export function setStrokeConfig(patch: Partial<StrokeConfig>): void {
  engineClient.setStrokeConfig(patch);
}

export function encodeMp4(dir: string, fps: number): Promise<string> {
  return engineClient.encodeMp4(dir, fps);
}

export function saveEngineProjectFile(
  path: string,
  metaJson: string,
  projectId: string,
  allowEmpty: boolean,
): Promise<number> {
  return engineClient.saveProjectFile(path, metaJson, projectId, allowEmpty);
}

/** The desktop build knows its engine build without asking the engine. */
export function getEngineBuild(): Promise<string> {
  return Promise.resolve(EXPECTED_ENGINE_BUILD);
}

/** Whether the web view has a platform video encoder (WebCodecs). */
export function canEncodeMp4(): boolean {
  return typeof (globalThis as { VideoEncoder?: unknown }).VideoEncoder === 'function';
}
