// Loads the real engine module under node for tests: the module is built for web pages and
// workers, so it is handed its .wasm bytes instead of fetching them.

import { readFile } from 'node:fs/promises';
import type { EngineModule, EngineModuleFactory } from './engineModule';

export const ENGINE_FOLDER = new URL('../../ui/public/engine/', import.meta.url);
export const ENGINE_MODULE_URL = new URL('scrivel-engine.js', ENGINE_FOLDER).href;

export async function loadEngineModuleForTest(
  moduleUrl = ENGINE_MODULE_URL,
  printErr: (text: string) => void = () => undefined,
): Promise<EngineModule> {
  const wasmUrl = new URL('scrivel-engine.wasm', moduleUrl);
  const wasmBinary = await readFile(wasmUrl).catch(() => {
    throw new Error(`engine module missing at ${wasmUrl.pathname}: run make build-wasm first`);
  });
  const factory = ((await import(/* @vite-ignore */ moduleUrl)) as { default: EngineModuleFactory })
    .default;
  return factory({ wasmBinary: new Uint8Array(wasmBinary), printErr });
}

/** A complete BeginStroke command with the default stroke configuration. */
export function beginStroke(x: number, y: number): string {
  return JSON.stringify({
    type: 'BeginStroke',
    x,
    y,
    pressure: 0.5,
    tilt: 1.5,
    azimuth: 0,
    color: '#000000',
    width: 4,
    opacity: 1,
    brush_id: 'monoline',
    is_eraser: false,
  });
}
