// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ExplorerToasts, useToasts } from '../../library/explorer/ExplorerToasts';
import { TOAST_DURATION_MS, ToastStack } from './ToastStack';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('toast stack', () => {
  it('shows a notice for two seconds, then asks its owner to drop it', () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    render(<ToastStack toasts={[{ serial: 7, text: 'Copied' }]} onDismiss={onDismiss} label="Notices" />);
    expect(screen.getByText('Copied')).toBeTruthy();
    act(() => vi.advanceTimersByTime(TOAST_DURATION_MS - 50));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(100));
    expect(onDismiss).toHaveBeenCalledWith(7);
  });

  it('shows one explorer notice at a time: a new one replaces what is shown', () => {
    function Explorer() {
      const { toasts, toast, dismiss } = useToasts();
      return (
        <>
          <button type="button" onClick={() => toast(`notice ${toasts.length + 1}`)}>
            raise
          </button>
          <ExplorerToasts toasts={toasts} onDismiss={dismiss} />
        </>
      );
    }
    render(<Explorer />);
    fireEvent.click(screen.getByRole('button', { name: 'raise' }));
    fireEvent.click(screen.getByRole('button', { name: 'raise' }));
    expect(screen.queryByText('notice 1')).toBeNull();
    expect(screen.getByText('notice 2')).toBeTruthy();
  });
});
