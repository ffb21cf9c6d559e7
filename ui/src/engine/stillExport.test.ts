import { describe, expect, it } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import type { AsyncFileApi } from '../host/types';
import { writeStillExport } from './stillExport';

describe('writeStillExport', () => {
  it.each([
    ['png', '/scrivel/Caches/canvas_export.png'],
    ['jpeg', '/scrivel/Caches/canvas_export.jpg'],
  ])('writes the decoded %s into the cache folder, replacing an earlier one', async (format, expectedPath) => {
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    await writeStillExport(host.asyncFs, `file://${host.paths.cache}/`, { base64: 'AAAA', format });
    const path = await writeStillExport(host.asyncFs, host.paths.cache, { base64: 'AQID', format });
    expect(path).toBe(expectedPath);
    expect(Array.from(await host.asyncFs.readBytes(path))).toEqual([1, 2, 3]);
  });

  it('refuses empty data and reports a failed write', async () => {
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    await expect(writeStillExport(host.asyncFs, host.paths.cache, { base64: '', format: 'png' })).rejects.toThrow('empty image data');
    const failing: AsyncFileApi = {
      readBytes: () => Promise.reject(new Error('unused')),
      writeBytes: () => Promise.reject(new Error('disk full')),
    };
    await expect(writeStillExport(failing, '/cache', { base64: 'AQID', format: 'png' })).rejects.toThrow(
      'Failed to write export file: disk full',
    );
  });
});
