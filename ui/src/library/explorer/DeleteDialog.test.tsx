// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/i18n';
import { DeleteDialog } from './DeleteDialog';

afterEach(cleanup);

describe('delete dialog', () => {
  it.each([
    ['Enter confirms, even with the focus on Cancel', '{Enter}', 'onConfirm'],
    ['Escape cancels', '{Escape}', 'onCancel'],
  ] as const)('%s', async (_name, key, expected) => {
    const handlers = { onCancel: vi.fn(), onConfirm: vi.fn() };
    render(<DeleteDialog count={2} {...handlers} />);
    expect(screen.getByRole('dialog', { name: 'Delete 2 canvases?' })).toBeTruthy();
    screen.getByRole('button', { name: 'Cancel' }).focus();
    await userEvent.setup().keyboard(key);
    expect(handlers[expected]).toHaveBeenCalledTimes(1);
    expect(handlers[expected === 'onConfirm' ? 'onCancel' : 'onConfirm']).not.toHaveBeenCalled();
  });
});
