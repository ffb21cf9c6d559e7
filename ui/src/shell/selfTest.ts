import { engineClient } from '../engine/engineClient';
import { joinPath } from '../host/paths';
import type { Host } from '../host/types';
import { createEngineChecks, ENGINE_WAIT_MS, type EngineCheckEnvironment, type NamedCheck } from './engineChecks';
import { readGifFacts } from './gifFacts';
import { readVideoFacts } from './videoFacts';

/**
 * The desktop self-test: an end-to-end check of the shell's file API, key-value store and the web
 * view's GPU and engine, run when the shell was started with "--self-test". Each check is timed;
 * a check passes when its body returns (its text becomes the detail) and fails when it throws.
 */

export interface SelfTestCheck {
  name: string;
  ok: boolean;
  ms: number;
  detail?: string;
}

export interface SelfTestReport {
  ok: boolean;
  userAgent: string;
  checks: SelfTestCheck[];
}

export interface SelfTestOptions extends EngineCheckEnvironment {
  /** Whether the web view can make a WebGL2 context (the engine's renderer needs one). */
  probeWebgl2?: () => boolean;
  now?: () => number;
}

export const SELF_TEST_FOLDER = '.selftest';
export const BULK_TRANSFER_BYTES = 8 * 1024 * 1024;

const SYNC_BYTES = [0, 1, 127, 128, 254, 255, 10, 13];
const APPENDED_BYTE = 42;

function sameBytes(a: Uint8Array, b: ArrayLike<number>): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

function syncFileCheck(host: Host, folder: string): void {
  const dir = joinPath(folder, 'a b');
  const file = joinPath(dir, 'sync.bin');
  host.fs.mkdir(dir);
  host.fs.writeBytes(file, Uint8Array.from(SYNC_BYTES));
  host.fs.writeBytes(file, Uint8Array.of(APPENDED_BYTE), true);
  const back = host.fs.readBytes(file);
  if (!sameBytes(back, [...SYNC_BYTES, APPENDED_BYTE])) {
    throw new Error(`read back ${Array.from(back).join(',')}`);
  }
  if (!host.fs.info(dir).isDirectory) throw new Error('directory not reported');
  if (!host.fs.list(dir).includes('sync.bin')) throw new Error('list misses the file');
  host.fs.remove(dir);
  if (host.fs.info(file).exists) throw new Error('remove failed');
}

async function bulkTransferCheck(host: Host, folder: string): Promise<void> {
  const file = joinPath(folder, 'bulk.bin');
  const bytes = new Uint8Array(BULK_TRANSFER_BYTES);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = (31 * i + 7) % 256;
  await host.asyncFs.writeBytes(file, bytes);
  const back = await host.asyncFs.readBytes(file);
  if (back.length !== bytes.length) throw new Error(`read ${back.length} bytes`);
  const differs = back.findIndex((value, index) => value !== bytes[index]);
  if (differs !== -1) throw new Error(`content differs from byte ${differs}`);
  host.fs.remove(file);
}

function keyValueCheck(host: Host): void {
  const value = 'selbsttest ✓ é';
  host.kv.set('selftest', 'key', value);
  if (host.kv.get('selftest', 'key') !== value) throw new Error('get after set');
  host.kv.remove('selftest', 'key');
  if (host.kv.get('selftest', 'key') !== undefined) throw new Error('get after remove');
}

interface GpuLike {
  requestAdapter(): Promise<{ info?: unknown } | null>;
}

function defaultWebgl2Probe(): boolean {
  if (typeof OffscreenCanvas === 'undefined') return false;
  return new OffscreenCanvas(1, 1).getContext('webgl2') !== null;
}

/**
 * Reports what the web view offers for drawing and never fails: whether the engine can draw is
 * the engine start check's verdict.
 */
async function gpuAdapterReport(host: Host, probeWebgl2: () => boolean): Promise<string> {
  if (host.forceWebgl) {
    return probeWebgl2() ? 'WebGL2 forced by the host' : 'WebGL2 forced by the host, but no WebGL2 context';
  }
  const gpu = (globalThis.navigator as { gpu?: GpuLike | null } | undefined)?.gpu;
  let missing = 'no WebGPU in this webview';
  if (gpu) {
    try {
      const adapter = await gpu.requestAdapter();
      if (adapter) return `WebGPU ${JSON.stringify(adapter.info ?? {})}`;
      missing = 'no WebGPU adapter';
    } catch (error) {
      missing = `no WebGPU adapter (${errorMessage(error)})`;
    }
  }
  return probeWebgl2() ? `${missing} → WebGL2 fallback` : `${missing} and no WebGL2 context`;
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function timed(check: NamedCheck, now: () => number): Promise<SelfTestCheck> {
  const start = now();
  try {
    const detail = await check.run();
    const result: SelfTestCheck = { name: check.name, ok: true, ms: Math.round(now() - start) };
    if (typeof detail === 'string') result.detail = detail;
    return result;
  } catch (error) {
    return { name: check.name, ok: false, ms: Math.round(now() - start), detail: errorMessage(error) };
  }
}

/** Runs every check in turn, cleans up, and hands the report to the host (which ends the run). */
export async function runSelfTest(host: Host, options: SelfTestOptions): Promise<SelfTestReport> {
  const now = options.now ?? (() => performance.now());
  const probeWebgl2 = options.probeWebgl2 ?? defaultWebgl2Probe;
  const folder = joinPath(host.paths.document, SELF_TEST_FOLDER);
  const hostChecks: NamedCheck[] = [
    { name: 'sync file API (scrivel-fs, synchronous XHR)', run: () => syncFileCheck(host, folder) },
    { name: 'async bulk transfer (8 MiB)', run: () => bulkTransferCheck(host, folder) },
    { name: 'key-value store', run: () => keyValueCheck(host) },
    { name: 'GPU adapter', run: () => gpuAdapterReport(host, probeWebgl2) },
  ];
  const results: SelfTestCheck[] = [];
  for (const check of hostChecks) results.push(await timed(check, now));
  const engine = createEngineChecks(host, folder, options);
  const [startCheck, ...drawingChecks] = engine.checks;
  if (startCheck) results.push(await timed(startCheck, now));
  for (const check of drawingChecks) {
    if (engine.rendererFailed()) break;
    results.push(await timed(check, now));
  }
  engine.close();
  try {
    host.fs.remove(folder);
  } catch {
    // The working folder is scratch space; a leftover costs nothing.
  }
  const report: SelfTestReport = {
    ok: results.every((check) => check.ok),
    userAgent: globalThis.navigator?.userAgent ?? '',
    checks: results,
  };
  await host.finishSelfTest(report.ok, JSON.stringify(report, null, 2));
  return report;
}

/** The entry the host bridge loads in self-test mode: the page's own engine client. */
export async function run(host: Host): Promise<void> {
  await runSelfTest(host, {
    engine: engineClient,
    createSurface: (width, height) => new OffscreenCanvas(width, height),
    readVideoFacts,
    readGifFacts,
    requestFrame: (callback) => requestAnimationFrame(callback),
    waitMs: ENGINE_WAIT_MS,
  });
}
