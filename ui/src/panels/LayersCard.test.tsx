// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import '../i18n/i18n';
import { LayersCard } from './LayersCard';
import { layer, panelState, recordingHandlers } from './panelFixture';

afterEach(cleanup);

const three = [layer('bottom', { name: 'Sky' }), layer('middle', { name: 'Hills' }), layer('top', { name: 'Ink' })];

describe('layers card', () => {
  it('lists layers top first, the active name marked, blend names under non-normal layers', () => {
    const layers = [three[0]!, { ...three[1]!, blendMode: 'multiply' as const }, three[2]!];
    render(<LayersCard state={panelState({ layers, activeLayerId: 'middle' })} handlers={recordingHandlers()} />);
    const rows = within(screen.getByRole('list', { name: 'Layer list' })).getAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('.layer-row-name')?.textContent)).toEqual(['Ink', 'Hills', 'Sky']);
    expect(rows[1]?.getAttribute('data-active')).toBe('true');
    expect(within(rows[1]!).getByText('Multiply')).toBeTruthy();
    expect(rows[0]?.querySelector('.layer-row-blend')).toBeNull();
  });

  it('activates a layer on a click on its name, and renames the active one in place', async () => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three, activeLayerId: 'top' })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Select Sky' }));
    expect(handlers.setActiveLayer).toHaveBeenCalledWith('bottom');
    await user.click(screen.getByRole('button', { name: 'Rename Ink' }));
    const field = screen.getByRole('textbox', { name: 'Layer name' });
    await user.clear(field);
    await user.type(field, '  Outline {Enter}');
    expect(handlers.renameLayer).toHaveBeenCalledWith('top', 'Outline');
  });

  it.each([
    ['blanks, Enter', '   {Enter}'],
    ['same name, Enter', 'Ink{Enter}'],
    ['Escape', 'New{Escape}'],
  ])('keeps the old name after %s', async (_, typed) => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three, activeLayerId: 'top' })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Rename Ink' }));
    await user.clear(screen.getByRole('textbox', { name: 'Layer name' }));
    await user.type(screen.getByRole('textbox', { name: 'Layer name' }), typed);
    expect(handlers.renameLayer).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Rename Ink' }).textContent).toBe('Ink');
  });

  it('does not rename a locked active layer', async () => {
    const locked = [three[0]!, three[1]!, { ...three[2]!, locked: true }];
    render(<LayersCard state={panelState({ layers: locked, activeLayerId: 'top' })} handlers={recordingHandlers()} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Select Ink' }));
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it.each([
    // grip of row (top first), vertical movement, engine move
    ['Ink', 22, undefined],
    ['Ink', -40, undefined],
    ['Ink', 23, [2, 1]],
    ['Ink', 95, [2, 0]],
    ['Sky', -46, [0, 1]],
    ['Hills', 300, [1, 0]],
  ])('dragging %s by %s px moves %j in engine order', (name, dy, move) => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three })} handlers={handlers} />);
    const grip = screen.getByRole('button', { name: new RegExp(`^Move ${name}`) });
    fireEvent.pointerDown(grip, { button: 0, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(grip, { clientY: 100 + dy, pointerId: 1 });
    fireEvent.pointerUp(grip, { clientY: 100 + dy, pointerId: 1 });
    if (move) expect(handlers.reorderLayer).toHaveBeenCalledWith(...move);
    else expect(handlers.reorderLayer).not.toHaveBeenCalled();
  });

  it('marks the drop position while dragging', () => {
    render(<LayersCard state={panelState({ layers: three })} handlers={recordingHandlers()} />);
    const grip = screen.getByRole('button', { name: /^Move Ink/ });
    fireEvent.pointerDown(grip, { button: 0, clientY: 0, pointerId: 1 });
    fireEvent.pointerMove(grip, { clientY: 50, pointerId: 1 });
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((row) => row.getAttribute('data-drop'))).toEqual([null, 'below', null]);
  });

  it('moves a row with the arrow keys on its grip', async () => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three })} handlers={handlers} />);
    screen.getByRole('button', { name: /^Move Hills/ }).focus();
    await userEvent.setup().keyboard('{ArrowUp}');
    expect(handlers.reorderLayer).toHaveBeenCalledWith(1, 2);
  });

  it.each([
    // layers, active, disabled footer buttons
    [three, 'top', ['Move layer up']],
    [three, 'bottom', ['Move layer down', 'Merge down']],
    [three, 'middle', []],
    [[layer('only')], 'only', ['Move layer up', 'Move layer down', 'Merge down', 'Delete layer']],
  ])('footer buttons are disabled at the ends (%#)', (layers, activeLayerId, disabled) => {
    render(<LayersCard state={panelState({ layers, activeLayerId })} handlers={recordingHandlers()} />);
    const footer = ['New layer', 'Duplicate layer', 'Move layer up', 'Move layer down', 'Merge down', 'Delete layer'];
    expect(footer.filter((name) => (screen.getByRole('button', { name }) as HTMLButtonElement).disabled)).toEqual(disabled);
  });

  it('sends footer actions for the active layer in engine order', async () => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three, activeLayerId: 'middle' })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Move layer up' }));
    await user.click(screen.getByRole('button', { name: 'Move layer down' }));
    await user.click(screen.getByRole('button', { name: 'Merge down' }));
    await user.click(screen.getByRole('button', { name: 'Delete layer' }));
    expect(handlers.reorderLayer.mock.calls).toEqual([
      [1, 2],
      [1, 0],
    ]);
    expect(handlers.mergeLayerDown).toHaveBeenCalledWith('middle');
    expect(handlers.deleteLayer).toHaveBeenCalledWith('middle');
  });

  it('chooses a blend mode from the full list, in order, with the current one highlighted', async () => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Blend mode: Normal' }));
    const options = within(screen.getByRole('listbox', { name: 'Blend mode' })).getAllByRole('option');
    expect(options).toHaveLength(26);
    expect(options.slice(0, 4).map((option) => option.textContent)).toEqual(['Normal', 'Multiply', 'Darken', 'Color Burn']);
    expect(options[25]?.textContent).toBe('Luminosity');
    expect(options[0]?.getAttribute('aria-selected')).toBe('true');
    await user.click(options[1]!);
    expect(handlers.setLayerBlendMode).toHaveBeenCalledWith('top', 'multiply');
  });

  it('shows, hides and locks layers, and toggles the background', async () => {
    const handlers = recordingHandlers();
    render(<LayersCard state={panelState({ layers: three, background: { color: '#FFFFFF', enabled: true } })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Hide Hills' }));
    await user.click(screen.getByRole('button', { name: 'Lock Sky' }));
    await user.click(screen.getByRole('button', { name: 'Hide the background' }));
    expect(handlers.setLayerVisibility).toHaveBeenCalledWith('middle', false);
    expect(handlers.setLayerLocked).toHaveBeenCalledWith('bottom', true);
    expect(handlers.setBackground).toHaveBeenCalledWith({ color: '#FFFFFF', enabled: false });
  });

  it('shows each thumbnail at its layer opacity', () => {
    const layers = [layer('a', { opacity: 0.4 })];
    render(<LayersCard state={panelState({ layers, activeLayerId: 'a', layerThumbnails: { a: 'data:image/png;base64,AA' } })} handlers={recordingHandlers()} />);
    const image = document.querySelector('.layer-row-thumb img') as HTMLImageElement;
    expect(image.style.opacity).toBe('0.4');
  });
});
