// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import '../i18n/i18n';
import { AnimationTool } from './AnimationTool';
import type { AnimationState, CanvasSettings } from './contract';
import { layer, panelState, recordingHandlers } from './panelFixture';
import { CanvasSettingsPanel } from './SettingsPopover';

afterEach(cleanup);

const animation: AnimationState = { enabled: true, playing: true, fps: 12, onionFrames: 2, onionOpacity: 0.3, colorTint: true, loopMode: 'loop' };

describe('animation tool', () => {
  it('sends the layer animation as strength = percent / 100 and speed in quarter steps', () => {
    const handlers = recordingHandlers();
    render(<AnimationTool state={panelState({ layers: [layer('a', { animStrength: 1, animSpeed: 1 })], activeLayerId: 'a' })} handlers={handlers} />);
    const strength = screen.getByRole('slider', { name: 'Animation strength' });
    expect(strength.getAttribute('aria-valuetext')).toBe('100%');
    fireEvent.keyDown(strength, { key: 'ArrowRight' });
    expect(handlers.setLayerAnimation).toHaveBeenLastCalledWith('a', 1.05, 1);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Speed ×' }), { key: 'ArrowLeft' });
    expect(handlers.setLayerAnimation).toHaveBeenLastCalledWith('a', 1, 0.75);
  });

  it('turning frame-by-frame off sends the whole state with playback stopped', async () => {
    const handlers = recordingHandlers();
    render(<AnimationTool state={panelState({ animation })} handlers={handlers} />);
    await userEvent.setup().click(screen.getByRole('switch', { name: 'Frame-by-frame' }));
    expect(handlers.changeAnimation).toHaveBeenCalledWith({ ...animation, enabled: false, playing: false });
  });

  it('changes playback mode and onion frames within 0..5, sending the whole state', async () => {
    const handlers = recordingHandlers();
    const { rerender } = render(<AnimationTool state={panelState({ animation })} handlers={handlers} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('radio', { name: 'Ping-pong' }));
    expect(handlers.changeAnimation).toHaveBeenLastCalledWith({ ...animation, loopMode: 'pingPong' });
    await user.click(screen.getByRole('button', { name: 'More onion skin frames' }));
    expect(handlers.changeAnimation).toHaveBeenLastCalledWith({ ...animation, onionFrames: 3 });
    rerender(<AnimationTool state={panelState({ animation: { ...animation, onionFrames: 5 } })} handlers={handlers} />);
    expect((screen.getByRole('button', { name: 'More onion skin frames' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('disables onion opacity and tint with no onion frames', () => {
    render(<AnimationTool state={panelState({ animation: { ...animation, onionFrames: 0 } })} handlers={recordingHandlers()} />);
    expect(screen.getByRole('slider', { name: 'Onion opacity' }).getAttribute('aria-disabled')).toBe('true');
    expect((screen.getByRole('switch', { name: 'Color tint' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Fewer onion skin frames' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('canvas settings', () => {
  const settings = panelState().settings;
  const withSettings = (patch: Partial<CanvasSettings>) => panelState({ settings: { ...settings, ...patch } });

  it.each([
    ['Drawing guide', { drawGuide: 'grid' }],
    ['Symmetry', { symmetry: { mode: 'vertical', branches: 4, rotational: false } }],
    ['Pencil only (fingers do not draw)', { pencilOnly: true }],
    ['Double tap to undo', { doubleTapUndo: false }],
    ['3-finger tap to redo', { tripleTapRedo: false }],
    ['Rotate canvas', { rotateCanvas: false }],
    ['Pause animations', { pauseAnimations: true }],
  ])('the %s switch sends the settings with %j', async (name, patch) => {
    const handlers = recordingHandlers();
    render(<CanvasSettingsPanel state={panelState()} handlers={handlers} />);
    await userEvent.setup().click(screen.getByRole('switch', { name }));
    expect(handlers.changeSettings).toHaveBeenCalledWith({ ...settings, ...patch });
  });

  it('offers the guide kinds and symmetry modes only when switched on, branches only for radial', () => {
    const { rerender } = render(<CanvasSettingsPanel state={panelState()} handlers={recordingHandlers()} />);
    expect(screen.queryByRole('radio')).toBeNull();
    rerender(<CanvasSettingsPanel state={withSettings({ drawGuide: 'dot', symmetry: { mode: 'quadrant', branches: 4, rotational: false } })} handlers={recordingHandlers()} />);
    expect(screen.getAllByRole('radio').map((radio) => radio.textContent)).toEqual(['Grid', 'Dots', 'Vertical', 'Horizontal', 'Quadrant', 'Radial']);
    expect(screen.queryByRole('slider', { name: 'Branches' })).toBeNull();
    rerender(<CanvasSettingsPanel state={withSettings({ symmetry: { mode: 'radial', branches: 12, rotational: true } })} handlers={recordingHandlers()} />);
    expect(screen.getByRole('slider', { name: 'Branches' }).getAttribute('aria-valuemax')).toBe('12');
  });

  it('keeps radial branches within 2..12 and the pressure in 5 % steps', () => {
    const handlers = recordingHandlers();
    render(<CanvasSettingsPanel state={withSettings({ symmetry: { mode: 'radial', branches: 12, rotational: true } })} handlers={handlers} />);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Branches' }), { key: 'ArrowRight' });
    expect(handlers.changeSettings).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Branches' }), { key: 'ArrowLeft' });
    expect(handlers.changeSettings).toHaveBeenLastCalledWith({ ...settings, symmetry: { mode: 'radial', branches: 11, rotational: true } });
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Pressure sensitivity' }), { key: 'ArrowUp' });
    expect(handlers.changeSettings).toHaveBeenLastCalledWith({ ...settings, symmetry: { mode: 'radial', branches: 12, rotational: true }, pressureSensitivity: 0.55 });
    expect(screen.getByText('50% = natural pencil response')).toBeTruthy();
  });
});
