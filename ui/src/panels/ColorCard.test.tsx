// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storage } from '../common/kv';
import { i18n } from '../i18n/i18n';
import { ColorCard } from './ColorCard';
import { panelState, recordingHandlers } from './panelFixture';

beforeEach(() => storage().clearAll());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const paletteSwatches = (): HTMLElement[] =>
  within(screen.getByRole('region', { name: 'My palette' }))
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-label')?.startsWith('#'));
const storedPalette = (): unknown => JSON.parse(storage().getString('user-palette-v1') ?? 'null');

describe('colour card', () => {
  it.each([
    ['f0a{Enter}', '#FF00AA'],
    ['#12ab9c{Enter}', '#12AB9C'],
    ['zz0g0f0f0f{Enter}', '#00F0F0'],
  ])('hex field: typing %j chooses %s', async (typed, color) => {
    const handlers = recordingHandlers();
    render(<ColorCard state={panelState()} handlers={handlers} />);
    const field = screen.getByRole('textbox', { name: 'Hex color' });
    const user = userEvent.setup();
    await user.clear(field);
    await user.type(field, typed);
    expect(handlers.selectColor).toHaveBeenCalledWith(color);
  });

  it('hex field: anything but 3 or 6 digits goes back to the current colour when left', async () => {
    const handlers = recordingHandlers();
    render(<ColorCard state={panelState({ color: '#FF3B30' })} handlers={handlers} />);
    const field = screen.getByRole('textbox', { name: 'Hex color' }) as HTMLInputElement;
    const user = userEvent.setup();
    await user.clear(field);
    await user.type(field, '12zz');
    expect(field.value).toBe('12');
    await user.tab();
    expect(handlers.selectColor).not.toHaveBeenCalled();
    expect(field.value).toBe('FF3B30');
  });

  it('shows at most 16 history swatches and chooses one on click', async () => {
    const handlers = recordingHandlers();
    const history = Array.from({ length: 20 }, (_, i) => `#0000${(i + 16).toString(16).toUpperCase()}`);
    render(<ColorCard state={panelState({ colorHistory: history })} handlers={handlers} />);
    const swatches = within(screen.getByRole('region', { name: 'History' })).getAllByRole('button');
    expect(swatches).toHaveLength(16);
    await userEvent.setup().click(swatches[3]!);
    expect(handlers.selectColor).toHaveBeenCalledWith(history[3]);
  });

  it('adds the current colour in capitals once; an entry already there adds nothing', async () => {
    storage().set('user-palette-v1', '["#FF3B30"]');
    const { rerender } = render(<ColorCard state={panelState({ color: '#ff3b30' })} handlers={recordingHandlers()} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Add the current color to the palette' }));
    expect(storedPalette()).toEqual(['#FF3B30']);
    expect(paletteSwatches()).toHaveLength(1);
    rerender(<ColorCard state={panelState({ color: '#a0b0c0' })} handlers={recordingHandlers()} />);
    await user.click(screen.getByRole('button', { name: 'Add the current color to the palette' }));
    expect(storedPalette()).toEqual(['#FF3B30', '#A0B0C0']);
    expect(paletteSwatches()).toHaveLength(2);
  });

  it('shows "Palette full" at 40 colours instead of adding', async () => {
    storage().set('user-palette-v1', JSON.stringify(Array.from({ length: 40 }, (_, i) => `#1111${(i + 16).toString(16)}`)));
    const handlers = recordingHandlers();
    render(<ColorCard state={panelState({ color: '#ABCDEF' })} handlers={handlers} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Add the current color to the palette' }));
    expect(handlers.showToast).toHaveBeenCalledWith(i18n.t('canvas.toast.paletteFull', { max: 40 }));
    expect(handlers.showToast.mock.calls[0]?.[0]).toBe('Palette full (40 colors max)');
    expect(storedPalette()).toHaveLength(40);
  });

  it('removes only the long-pressed entry, and a short press chooses the colour', () => {
    vi.useFakeTimers();
    storage().set('user-palette-v1', '["#111111","#222222","#111111"]');
    const handlers = recordingHandlers();
    render(<ColorCard state={panelState()} handlers={handlers} />);
    const [, , third] = paletteSwatches();
    fireEvent.pointerDown(third!, { button: 0 });
    act(() => vi.advanceTimersByTime(500));
    fireEvent.pointerUp(third!);
    fireEvent.click(third!);
    expect(storedPalette()).toEqual(['#111111', '#222222']);
    expect(handlers.selectColor).not.toHaveBeenCalled();

    const [first] = paletteSwatches();
    fireEvent.pointerDown(first!, { button: 0 });
    act(() => vi.advanceTimersByTime(300));
    fireEvent.pointerUp(first!);
    fireEvent.click(first!);
    expect(handlers.selectColor).toHaveBeenCalledWith('#111111');
    expect(storedPalette()).toEqual(['#111111', '#222222']);
  });

  it('removes a palette entry with Delete from the keyboard', async () => {
    storage().set('user-palette-v1', '["#111111","#222222"]');
    render(<ColorCard state={panelState()} handlers={recordingHandlers()} />);
    paletteSwatches()[1]!.focus();
    await userEvent.setup().keyboard('{Delete}');
    expect(storedPalette()).toEqual(['#111111']);
  });

  it('chooses the colour once, when a drag on the square ends', () => {
    const handlers = recordingHandlers();
    render(<ColorCard state={panelState({ color: '#FF0000' })} handlers={handlers} />);
    const square = screen.getByRole('slider', { name: 'Saturation and brightness' });
    square.getBoundingClientRect = () => ({ left: 0, top: 0, width: 202, height: 150, right: 202, bottom: 150, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(square, { button: 0, clientX: 202, clientY: 0 });
    fireEvent.pointerMove(square, { clientX: 101, clientY: 75 });
    expect(handlers.selectColor).not.toHaveBeenCalled();
    fireEvent.pointerUp(square, { clientX: 0, clientY: 0 });
    expect(handlers.selectColor).toHaveBeenCalledTimes(1);
    expect(handlers.selectColor).toHaveBeenCalledWith('#FFFFFF');
  });
});
