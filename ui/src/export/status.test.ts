import { describe, expect, it, vi } from 'vitest';
import { ExportStatus, IDLE_STATUS, nextStatus, type ExportStatusState, type StatusAction } from './status';

const loading = (patch: Partial<ExportStatusState> = {}): ExportStatusState => ({
  ...IDLE_STATUS,
  phase: 'loading',
  determinate: true,
  cancellable: true,
  ...patch,
});
const done: ExportStatusState = { ...IDLE_STATUS, phase: 'done', doneKind: 'ready', progress: 1 };
const failed: ExportStatusState = { ...IDLE_STATUS, phase: 'error', message: 'disk full' };

describe('export status transitions', () => {
  it.each<[string, ExportStatusState, StatusAction, ExportStatusState]>([
    ['start resets an earlier error', failed, { kind: 'start', determinate: false, cancellable: false }, loading({ determinate: false, cancellable: false })],
    ['progress moves while loading', loading(), { kind: 'progress', value: 0.4 }, loading({ progress: 0.4 })],
    ['progress is clamped above', loading(), { kind: 'progress', value: 3 }, loading({ progress: 1 })],
    ['progress is clamped below', loading({ progress: 0.5 }), { kind: 'progress', value: -1 }, loading({ progress: 0 })],
    ['progress that is no number reads as 0', loading({ progress: 0.5 }), { kind: 'progress', value: Number.NaN }, loading({ progress: 0 })],
    ['progress after done is ignored', done, { kind: 'progress', value: 0.2 }, done],
    ['progress while idle is ignored', IDLE_STATUS, { kind: 'progress', value: 0.2 }, IDLE_STATUS],
    ['lockCancel drops the cancel button', loading({ progress: 0.9 }), { kind: 'lockCancel' }, loading({ progress: 0.9, cancellable: false })],
    ['cancel returns to idle', loading({ progress: 0.3 }), { kind: 'cancel' }, IDLE_STATUS],
    ['cancel after lockCancel does nothing', loading({ cancellable: false }), { kind: 'cancel' }, loading({ cancellable: false })],
    ['fileReady is done "ready"', loading(), { kind: 'fileReady' }, done],
    ['fail keeps the message', loading(), { kind: 'fail', message: 'disk full' }, failed],
    ['dismiss hides a finished export', done, { kind: 'dismiss' }, IDLE_STATUS],
    ['dismiss hides an error', failed, { kind: 'dismiss' }, IDLE_STATUS],
    ['dismiss never hides a running export', loading(), { kind: 'dismiss' }, loading()],
  ])('%s', (_name, state, action, expected) => {
    expect(nextStatus(state, action)).toEqual(expected);
  });
});

describe('ExportStatus', () => {
  it('cancels once, with the progress reached, and tells its listener', () => {
    const status = new ExportStatus();
    const seen: string[] = [];
    status.listen((state) => seen.push(`${state.phase}:${state.progress}`));
    const onCancel = vi.fn();
    status.start({ determinate: true, onCancel });
    status.progress(0.25);
    status.cancel();
    status.cancel();
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledWith(0.25);
    expect(seen).toEqual(['loading:0', 'loading:0.25', 'idle:0']);
  });

  it.each([
    ['after lockCancel', (status: ExportStatus) => status.lockCancel()],
    ['after the file is ready', (status: ExportStatus) => status.fileReady()],
    ['after a failure', (status: ExportStatus) => status.fail('x')],
  ])('offers no cancel %s', (_name, step) => {
    const status = new ExportStatus();
    const onCancel = vi.fn();
    status.start({ determinate: true, onCancel });
    step(status);
    status.cancel();
    expect(onCancel).not.toHaveBeenCalled();
    expect(status.state.cancellable).toBe(false);
  });

  it('starts without a cancel button when no cancel action is given', () => {
    const status = new ExportStatus();
    status.start({ determinate: false });
    expect(status.state).toMatchObject({ phase: 'loading', cancellable: false });
  });

  it('keeps one listener: a later one replaces the first', () => {
    const status = new ExportStatus();
    const first = vi.fn();
    const second = vi.fn();
    status.listen(first);
    const stop = status.listen(second);
    status.start({ determinate: false });
    stop();
    status.fail('x');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
