// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storage } from '../common/kv';
import '../i18n/i18n';
import { BrushesCard } from './BrushesCard';
import { panelState, recordingHandlers } from './panelFixture';

beforeEach(() => storage().clearAll());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const tileNames = (): string[] =>
  [...document.querySelectorAll('.brush-tile-name')].map((element) => element.textContent ?? '');

describe('brushes card', () => {
  it.each([
    ['acrylic', ['Dry Acrylic', 'Wet Acrylic']],
    ['Élec', ['Electric Neon', 'Electric']],
  ])('searching %j lists %j', async (query, expected) => {
    render(<BrushesCard state={panelState()} handlers={recordingHandlers()} />);
    await userEvent.setup().type(screen.getByRole('searchbox', { name: 'Search brushes' }), query);
    expect(tileNames()).toEqual(expected);
  });

  it('says so when nothing matches or the category is empty', async () => {
    storage().set('favorite-brushes', '[]');
    render(<BrushesCard state={panelState({ brushId: 'not-in-catalogue' })} handlers={recordingHandlers()} />);
    expect(screen.getByText('No brush here yet.')).toBeTruthy();
    await userEvent.setup().type(screen.getByRole('searchbox'), 'qwerty');
    expect(screen.getByText('No brush matches.')).toBeTruthy();
  });

  it('shows Neon and Electric Neon as favourites when the stored text is not JSON', () => {
    storage().set('favorite-brushes', '["neon",');
    render(<BrushesCard state={panelState({ brushId: 'not-in-catalogue' })} handlers={recordingHandlers()} />);
    expect(tileNames()).toEqual(['Neon', 'Electric Neon']);
  });

  it('toggles a favourite with the heart and stores it at once', async () => {
    render(<BrushesCard state={panelState()} handlers={recordingHandlers()} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Add Monoline to favorites' }));
    expect(JSON.parse(storage().getString('favorite-brushes') ?? '')).toEqual(['neon', 'electric', 'monoline']);
    expect(screen.getByRole('button', { name: 'Remove Monoline from favorites' })).toBeTruthy();
  });

  it('lists recents first in the chooser with names and counts, and switches category', async () => {
    render(<BrushesCard state={panelState({ recentBrushes: ['rain', 'neon'] })} handlers={recordingHandlers()} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: /^Brush category/ }));
    const options = within(screen.getByRole('listbox', { name: 'Brush category' })).getAllByRole('option');
    expect(options[0]?.textContent).toBe('Recent2');
    expect(options[1]?.textContent).toBe('Favorites2');
    expect(options.find((option) => option.getAttribute('aria-selected') === 'true')?.textContent).toMatch(/^Felt tip/);
    await user.click(options[0]!);
    expect(tileNames()).toEqual(['Rain', 'Neon']);
  });

  it('picks a brush from its tile, marking a new brush as seen', async () => {
    const handlers = recordingHandlers();
    render(<BrushesCard state={panelState({ recentBrushes: ['grass'] })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.type(screen.getByRole('searchbox'), 'grass');
    const tile = screen.getByRole('button', { name: /^Grass/ });
    expect(within(tile).getByText('New')).toBeTruthy();
    await user.click(tile);
    expect(handlers.selectBrush).toHaveBeenCalledWith('grass');
    expect(JSON.parse(storage().getString('seen-new-brushes') ?? '')).toEqual(['grass']);
    expect(within(tile).queryByText('New')).toBeNull();
  });

  it('asks one preview at a time at the tile size and cycles its frames every 200 ms', async () => {
    vi.useFakeTimers();
    const clientWidth = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(248);
    const handlers = recordingHandlers();
    const answers: ((frames: string[]) => void)[] = [];
    handlers.requestBrushPreview.mockImplementation(() => new Promise<string[]>((resolve) => answers.push(resolve)));
    render(<BrushesCard state={panelState({ brushId: 'not-in-catalogue', size: 20 })} handlers={handlers} />);
    await act(async () => undefined);
    expect(handlers.requestBrushPreview).toHaveBeenCalledTimes(1);
    expect(handlers.requestBrushPreview.mock.calls[0]?.[0]).toEqual({
      brushId: 'neon',
      width: 360,
      height: 168,
      strokeWidth: 24,
      color: '#FFFFFF',
      frames: 12,
      fps: 5,
    });
    await act(async () => answers[0]!(['AAA', 'BBB']));
    const image = () => document.querySelector('.brush-tile-preview img')?.getAttribute('src');
    expect(image()).toBe('data:image/png;base64,AAA');
    await act(async () => vi.advanceTimersByTime(200));
    expect(image()).toBe('data:image/png;base64,BBB');
    expect(handlers.requestBrushPreview).toHaveBeenCalledTimes(2);
    clientWidth.mockRestore();
  });

  it('offers the brush sliders, writing animation and render overrides', async () => {
    const handlers = recordingHandlers();
    render(<BrushesCard state={panelState({ brushOverrides: { animation: { speed: 3 } } })} handlers={handlers} tab="settings" />);
    expect(screen.getByRole('heading', { name: 'Monoline' })).toBeTruthy();
    const speed = screen.getByRole('slider', { name: 'Speed' });
    expect(speed.getAttribute('aria-valuenow')).toBe('3');
    fireEvent.keyDown(speed, { key: 'ArrowRight' });
    expect(handlers.changeAnimationOverrides).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Thickness' }), { key: 'ArrowRight' });
    expect(handlers.changeBrushRenderOverrides).toHaveBeenCalledWith({ widthMultiplier: 1.1 });
  });

  it('offers only the hardness for the eraser', async () => {
    const handlers = recordingHandlers();
    render(<BrushesCard state={panelState({ eraser: true, eraserHardness: 0.25 })} handlers={handlers} tab="settings" />);
    expect(screen.getByRole('heading', { name: 'Eraser' })).toBeTruthy();
    const sliders = within(screen.getByRole('tabpanel')).getAllByRole('slider');
    expect(sliders.map((slider) => slider.getAttribute('aria-label'))).toEqual(['Hardness']);
    expect(sliders[0]?.getAttribute('aria-valuetext')).toBe('25%');
    fireEvent.keyDown(sliders[0]!, { key: 'ArrowLeft' });
    expect(handlers.setEraserHardness).toHaveBeenCalledWith(0.24);
  });
});
