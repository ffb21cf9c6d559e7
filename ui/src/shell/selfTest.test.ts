import { describe, expect, it, vi } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import type { Host } from '../host/types';
import { ENGINE_CHECK_NAMES, ENGINE_MISSING, runSelfTest } from './selfTest';

function browserHost(): Host {
  return createBrowserHost({ download: false, totalMemoryBytes: null });
}

describe('runSelfTest', () => {
  it('passes the host checks, reports the missing engine, cleans up and hands over the report', async () => {
    const host = browserHost();
    const finish = vi.spyOn(host, 'finishSelfTest');
    const report = await runSelfTest(host, { probeWebgl2: () => true });

    const byName = new Map(report.checks.map((check) => [check.name, check]));
    for (const name of [
      'sync file API (scrivel-fs, synchronous XHR)',
      'async bulk transfer (8 MiB)',
      'key-value store',
    ]) {
      expect(byName.get(name)).toMatchObject({ ok: true });
    }
    expect(byName.get('GPU adapter')).toMatchObject({
      ok: true,
      detail: 'no WebGPU in this webview → WebGL2 fallback',
    });
    for (const name of ENGINE_CHECK_NAMES) {
      expect(byName.get(name)).toMatchObject({ ok: false, detail: ENGINE_MISSING });
    }
    expect(report.ok).toBe(false);
    expect(host.fs.list(host.paths.document)).toEqual([]);
    expect(host.kv.get('selftest', 'key')).toBeUndefined();
    expect(finish).toHaveBeenCalledWith(false, JSON.stringify(report, null, 2));
  });

  it('records a failing check with its message and runs the rest', async () => {
    const host = browserHost();
    const readBytes = host.fs.readBytes.bind(host.fs);
    host.fs.readBytes = (path) => readBytes(path).slice(0, 3);
    const report = await runSelfTest(host, {
      probeWebgl2: () => false,
      engineChecks: [{ name: 'engine', run: async () => 'WebGL2 llvmpipe in 12 ms' }],
    });
    expect(report.checks.map((check) => [check.name, check.ok, check.detail])).toEqual([
      ['sync file API (scrivel-fs, synchronous XHR)', false, 'read back 0,1,127'],
      ['async bulk transfer (8 MiB)', false, 'read 3 bytes'],
      ['key-value store', true, undefined],
      ['GPU adapter', false, 'no WebGPU in this webview and no WebGL2 context'],
      ['engine', true, 'WebGL2 llvmpipe in 12 ms'],
    ]);
    expect(report.ok).toBe(false);
  });
});
