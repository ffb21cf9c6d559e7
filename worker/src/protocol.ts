// Messages between the interface thread and the engine worker. Byte payloads and the drawing
// surface are transferred, never copied.

export interface FileBytes {
  path: string;
  bytes: Uint8Array;
}

export type WorkerRequest =
  | { t: 'boot'; moduleUrl: string }
  | { t: 'init'; canvasWidth: number; canvasHeight: number }
  | {
      t: 'attach';
      canvas: OffscreenCanvas;
      gpuWidth: number;
      gpuHeight: number;
      viewWidth: number;
      viewHeight: number;
      forceWebgl: boolean;
    }
  | { t: 'release' }
  | { t: 'cmd'; json: string }
  | { t: 'touches'; data: Float32Array }
  | { t: 'putFile'; path: string; bytes: ArrayBuffer | ArrayBufferView }
  | {
      t: 'save';
      id: number;
      path: string;
      metaJson: string;
      projectId: string;
      allowEmpty: boolean;
    }
  | { t: 'loop'; running: boolean }
  | { t: 'encodeMp4'; id: number; dir: string; fps: number };

export type WorkerReply =
  | { t: 'booted' }
  | { t: 'fatal'; message: string }
  | { t: 'events'; json: string; files: FileBytes[] }
  | { t: 'saved'; id: number; code: number; file?: FileBytes }
  | { t: 'mp4'; id: number; bytes: Uint8Array }
  | { t: 'mp4'; id: number; error: string };

// Phases of a touch sample; six 32-bit floats per sample: phase, x, y, pressure, tilt, azimuth.
export const TOUCH_MOVE = 1;
export const TOUCH_END = 2;
export const TOUCH_CANCEL = 3;
export const TOUCH_SAMPLE_FLOATS = 6;
