// Entry of the engine module worker: wires the message handling to the worker global.

import { createEngineWorker } from './engineWorker';
import type { EngineModule, EngineModuleFactory } from './engineModule';
import { encodeMp4 } from './mp4';
import type { WorkerReply, WorkerRequest } from './protocol';

interface WorkerScope {
  location: WorkerLocation;
  postMessage(message: WorkerReply, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  requestAnimationFrame?: (callback: FrameRequestCallback) => number;
}

interface GpuEntry {
  requestAdapter(): Promise<unknown>;
}

const scope = self as unknown as WorkerScope;

/** Loads the engine module; only from the "/engine/" folder of the page's own origin. */
async function loadModule(moduleUrl: string): Promise<EngineModule> {
  const url = new URL(moduleUrl, scope.location.href);
  const own = new URL(scope.location.href);
  if (url.protocol !== own.protocol || url.host !== own.host || !url.pathname.startsWith('/engine/')) {
    throw new Error(`engine module refused: ${moduleUrl} is not in /engine/ of this origin`);
  }
  const factory = ((await import(/* @vite-ignore */ url.href)) as { default: EngineModuleFactory })
    .default;
  return factory({ printErr: (text) => console.error(text) });
}

async function webGpuAdapterAvailable(): Promise<boolean> {
  const gpu = (navigator as WorkerNavigator & { gpu?: GpuEntry | null }).gpu;
  if (!gpu) return false;
  try {
    return (await gpu.requestAdapter()) != null;
  } catch {
    return false;
  }
}

const animationFrame = scope.requestAnimationFrame?.bind(scope);

const worker = createEngineWorker({
  post: (message, transfer) => scope.postMessage(message, transfer),
  loadModule,
  ...(animationFrame ? { requestAnimationFrame: (callback) => void animationFrame(() => callback()) } : {}),
  setTimeout: (callback, milliseconds) => void setTimeout(callback, milliseconds),
  now: () => performance.now(),
  webGpuAdapterAvailable,
  encodeMp4: (module, dir, fps) => encodeMp4(module, dir, fps),
  log: (text) => console.info(text),
});

scope.onmessage = (event) => worker.receive(event.data);
