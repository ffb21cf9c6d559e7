import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ExportRequests, IMAGE_EXPORT_TIMEOUT_MS, PREVIEW_TIMEOUT_MS, type EngineRequest, type PreviewRequest } from './requests';

const PREVIEW: PreviewRequest = {
  maxSize: 640,
  transparentBackground: false,
  time: 0.5,
  loopSecs: 3,
  speedMultiplier: 1,
  wiggleMultiplier: 1,
};
const STILL = { format: 'png', transparentBackground: true, watermark: false } as const;

describe('ExportRequests', () => {
  let sent: EngineRequest[];
  let requests: ExportRequests;
  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    requests = new ExportRequests((command) => sent.push(command));
  });
  afterEach(() => vi.useRealTimers());

  it('asks the engine for a still image and answers with its picture', async () => {
    const answer = requests.exportImage(STILL);
    expect(sent).toEqual([{ type: 'ExportImage', format: 'png', transparent_background: true, watermark: false }]);
    requests.handleEvents([{ type: 'SharePreviewFrame', base64: 'x' }, { type: 'ImageExported', base64: 'AQID', format: 'png', width: 2, height: 2 }]);
    await expect(answer).resolves.toEqual({ base64: 'AQID', format: 'png' });
  });

  it.each([
    ['an engine error about the export', [{ type: 'Error', message: 'export failed: renderer not ready' }], 'export failed: renderer not ready'],
    ['an answer without its picture', [{ type: 'ImageExported', format: 'png' }], 'export failed'],
  ])('fails a still image on %s, and ignores other errors', async (_name, events, message) => {
    const answer = requests.exportImage(STILL);
    requests.handleEvents([{ type: 'Error', message: 'layer missing' }]);
    requests.handleEvents(events);
    await expect(answer).rejects.toThrow(message);
  });

  it('refuses a second still image while one is pending, and times out after 20 s', async () => {
    const first = requests.exportImage(STILL);
    await expect(requests.exportImage(STILL)).rejects.toThrow('export already in progress');
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(IMAGE_EXPORT_TIMEOUT_MS);
    await expect(first).rejects.toThrow('export timed out');
    // The slot is free again: a late answer is dropped and a new request goes out.
    requests.handleEvents([{ type: 'ImageExported', base64: 'AQID', format: 'png' }]);
    void requests.exportImage(STILL);
    expect(sent).toHaveLength(2);
  });

  it('sends the preview fields, with progress only when given', async () => {
    const plain = requests.renderPreview(PREVIEW);
    requests.handleEvents([{ type: 'SharePreviewFrame', base64: 'AAAA' }]);
    await expect(plain).resolves.toBe('AAAA');
    void requests.renderPreview({ ...PREVIEW, progress: 0.25 });
    expect(sent[0]).toEqual({
      type: 'RenderSharePreview',
      max_size: 640,
      transparent_background: false,
      time: 0.5,
      loop_secs: 3,
      speed_multiplier: 1,
      wiggle_multiplier: 1,
    });
    expect(sent[1]).toMatchObject({ progress: 0.25 });
  });

  it('refuses a second preview while one is pending', async () => {
    void requests.renderPreview(PREVIEW);
    await expect(requests.renderPreview(PREVIEW)).rejects.toThrow('preview already in progress');
    expect(sent).toHaveLength(1);
  });

  it.each([
    ['time-out after 5 s', () => vi.advanceTimersByTime(PREVIEW_TIMEOUT_MS), 'preview timed out'],
    ['an empty frame', (r: ExportRequests) => r.handleEvents([{ type: 'SharePreviewFrame', base64: '' }]), 'empty preview'],
    [
      'an engine without previews',
      (r: ExportRequests) => r.handleEvents([{ type: 'Error', message: 'RenderSharePreview is not available in this engine build' }]),
      'RenderSharePreview is not available',
    ],
    ['the screen going away', (r: ExportRequests) => r.dispose(), 'preview cancelled'],
  ])('fails a preview on %s', async (_name, step, message) => {
    const answer = requests.renderPreview(PREVIEW);
    step(requests);
    await expect(answer).rejects.toThrow(message);
  });
});
