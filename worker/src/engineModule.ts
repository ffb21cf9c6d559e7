// The engine module's outward surface as the worker uses it.

export interface WebEngine {
  init(canvasWidth: number, canvasHeight: number): void;
  attachCanvas(
    canvas: OffscreenCanvas,
    surfaceWidth: number,
    surfaceHeight: number,
    viewWidth: number,
    viewHeight: number,
    useWebgl2: boolean,
  ): void;
  command(json: string): number;
  touch(phase: number, x: number, y: number, pressure: number, tilt: number, azimuth: number): void;
  renderFrame(time: number): void;
  drainEvents(): string;
  saveProjectFile(path: string, metaJson: string, projectId: string, allowEmpty: boolean): number;
  rendererState(): number;
  gpuWorkPending(): boolean;
  releaseSurface(): void;
  /** Destroys the object (the binding's `free`). */
  delete(): void;
}

export interface EngineModule {
  WebEngine: new () => WebEngine;
  /**
   * Stores a copy of the bytes an ArrayBuffer or a typed-array view holds (exactly the viewed
   * bytes); anything else is refused with an error line in the log and false.
   */
  fsPut(path: string, bytes: ArrayBuffer | ArrayBufferView): boolean;
  fsTake(path: string): Uint8Array | undefined;
  fsList(directory: string): string[];
  fsTotalBytes(): number;
}

export interface EngineModuleOptions {
  wasmBinary?: Uint8Array;
  locateFile?: (file: string, scriptDirectory: string) => string;
  print?: (text: string) => void;
  printErr?: (text: string) => void;
}

export type EngineModuleFactory = (options: EngineModuleOptions) => Promise<EngineModule>;

/** Result codes of `command` and `saveProjectFile`. */
export const CODE_SUCCESS = 0;
export const CODE_WRITTEN = 1;
export const CODE_NO_ENGINE = -2;
export const CODE_REJECTED = -3;

export const RENDERER_FAILED = -1;
export const RENDERER_NONE = 0;
export const RENDERER_ATTACHED = 1;
export const RENDERER_DETACHED = 2;

/** Whether an error thrown by the engine is a fault (fatal) rather than a documented refusal. */
export function isEngineFault(error: unknown): boolean {
  if (typeof WebAssembly !== 'undefined' && error instanceof WebAssembly.RuntimeError) return true;
  const message = error instanceof Error ? error.message : String(error);
  return message.startsWith('internal fault') || message.startsWith('WebEngine.');
}
