// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/i18n';
import { ExportScreen, type ExportScreenProps } from './ExportScreen';
import { INITIAL_CHOICES, type ExportChoices } from './options';
import { PREVIEW_INTERVAL_MS } from './preview';
import type { PreviewRequest } from './requests';
import { ExportStatus } from './status';
import { StatusPill } from './StatusPill';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

type Overrides = Partial<Omit<ExportScreenProps, 'choices' | 'onChoicesChange'>> & { initial?: Partial<ExportChoices> };

/** The screen with its choices held as the export tool holds them. */
function Harness({ initial, ...overrides }: Overrides) {
  const [choices, setChoices] = useState<ExportChoices>({ ...INITIAL_CHOICES, ...initial });
  return (
    <ExportScreen
      open
      onClose={() => undefined}
      canvas={{ width: 1080, height: 1920 }}
      frameByFrame={false}
      backgroundEnabled
      canEncodeMp4
      choices={choices}
      onChoicesChange={setChoices}
      removeWatermark
      onRemoveWatermarkChange={() => undefined}
      renderPreview={() => new Promise<string>(() => undefined)}
      onExport={() => undefined}
      {...overrides}
    />
  );
}

const pressed = (name: string) => screen.getByRole('button', { name }).getAttribute('aria-pressed');

describe('export screen', () => {
  it('shows the sections of the chosen format', () => {
    render(<Harness canEncodeMp4={false} />);
    expect((screen.getByRole('radio', { name: 'MP4' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('slider', { name: 'Duration' }).getAttribute('aria-valuetext')).toBe('3.0 s');
    expect(screen.getByRole('switch', { name: 'Transparent background' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Progressive drawing' })).toBeTruthy();

    fireEvent.click(screen.getByRole('radio', { name: 'PNG' }));
    expect(screen.queryByRole('slider', { name: 'Duration' })).toBeNull();
    expect(screen.queryByRole('switch', { name: 'Transparent background' })).toBeNull();
    expect(screen.queryByRole('group', { name: 'Animation effect' })).toBeNull();
    expect(screen.getByRole('switch', { name: 'Remove watermark' })).toBeTruthy();
  });

  it('chooses effects by the tile rules and shows an amount slider per motion effect', () => {
    render(<Harness />);
    expect(pressed('Normal')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Speed' }));
    fireEvent.click(screen.getByRole('button', { name: 'Wiggle' }));
    expect([pressed('Normal'), pressed('Speed'), pressed('Wiggle')]).toEqual(['false', 'true', 'true']);
    expect(screen.getByRole('slider', { name: 'Speed amount' }).getAttribute('aria-valuetext')).toBe('×2.0');
    expect(screen.getByRole('slider', { name: 'Wiggle amount' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Progressive drawing' }));
    expect([pressed('Speed'), pressed('Wiggle'), pressed('Progressive drawing')]).toEqual(['false', 'false', 'true']);
    expect(screen.queryByRole('slider', { name: 'Speed amount' })).toBeNull();
  });

  it('offers no progressive tile in frame-by-frame mode and shows a stored progressive choice as normal', () => {
    render(<Harness frameByFrame initial={{ effects: ['progressive'] }} />);
    expect(screen.queryByRole('button', { name: 'Progressive drawing' })).toBeNull();
    expect(pressed('Normal')).toBe('true');
  });

  it('plays the preview: one request at a time on the 83 ms clock, the mark drawn when it will be in the file', async () => {
    vi.useFakeTimers();
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 400, 400));
    const requests: PreviewRequest[] = [];
    const answers: ((base64: string) => void)[] = [];
    const renderPreview = (request: PreviewRequest) => {
      requests.push(request);
      return new Promise<string>((resolve) => answers.push(resolve));
    };
    render(<Harness renderPreview={renderPreview} removeWatermark={false} />);
    expect(screen.getByTestId('export-watermark')).toBeTruthy();

    act(() => vi.advanceTimersByTime(PREVIEW_INTERVAL_MS * 3));
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ maxSize: 600, loopSecs: 3, transparentBackground: false });
    expect(requests[0]!.time).toBeCloseTo(0.083, 6);
    await act(async () => answers[0]!('AAAA'));
    expect(screen.getByRole('img', { name: 'Export preview' }).querySelector('img')?.getAttribute('src')).toBe(
      'data:image/png;base64,AAAA',
    );
    act(() => vi.advanceTimersByTime(PREVIEW_INTERVAL_MS));
    expect(requests).toHaveLength(2);
    expect(requests[1]!.time).toBeCloseTo(0.332, 6);
  });

  it('hides the mark when the watermark is removed', () => {
    render(<Harness removeWatermark />);
    expect(screen.queryByTestId('export-watermark')).toBeNull();
  });
});

describe('status pill', () => {
  it('shows progress with cancel, then ready, and hides itself 1.6 s later', () => {
    vi.useFakeTimers();
    const status = new ExportStatus();
    const onCancel = vi.fn();
    render(<StatusPill status={status} />);
    act(() => status.start({ determinate: true, onCancel }));
    act(() => status.progress(0.426));
    expect(screen.getByRole('status').textContent).toContain('Exporting... 43%');
    act(() => status.lockCancel());
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    act(() => status.fileReady());
    expect(screen.getByRole('status').textContent).toBe('Export ready');
    act(() => vi.advanceTimersByTime(1599));
    expect(screen.queryByRole('status')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('cancels from its button, and shows a failure for 3 s', () => {
    vi.useFakeTimers();
    const status = new ExportStatus();
    const onCancel = vi.fn();
    render(<StatusPill status={status} />);
    act(() => status.start({ determinate: true, onCancel }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalledWith(0);
    expect(screen.queryByRole('status')).toBeNull();

    act(() => status.start({ determinate: false }));
    expect(screen.getByRole('status').textContent).toBe('Exporting...');
    act(() => status.fail('export timed out'));
    expect(screen.getByRole('status').textContent).toBe('Export failed');
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByRole('status')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
