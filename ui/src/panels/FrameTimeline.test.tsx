// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storage } from '../common/kv';
import '../i18n/i18n';
import type { AnimationState } from './contract';
import { FrameTimeline } from './FrameTimeline';
import { layer, panelState, recordingHandlers } from './panelFixture';

beforeEach(() => storage().clearAll());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const animationOn: AnimationState = { enabled: true, playing: false, fps: 12, onionFrames: 1, onionOpacity: 0.3, colorTint: true, loopMode: 'loop' };
const frames = [layer('f1'), layer('f2'), layer('f3')];

function longPress(element: HTMLElement, moveX = 0): void {
  fireEvent.pointerDown(element, { button: 0, clientX: 100, pointerId: 1 });
  act(() => vi.advanceTimersByTime(250));
  if (moveX !== 0) fireEvent.pointerMove(element, { clientX: 100 + moveX, pointerId: 1 });
  fireEvent.pointerUp(element, { clientX: 100 + moveX, pointerId: 1 });
}

describe('frame timeline', () => {
  it('with one frame disables play and the menu\'s Delete', () => {
    vi.useFakeTimers();
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: [layer('only')], activeLayerId: 'only', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    expect((screen.getByRole('button', { name: 'Play' }) as HTMLButtonElement).disabled).toBe(true);
    longPress(screen.getByRole('button', { name: 'Frame 1' }));
    expect(screen.getByRole('menuitem', { name: 'Delete' }).getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByRole('menuitem', { name: 'Duplicate' }).getAttribute('aria-disabled')).toBeNull();
  });

  it('plays and pauses with two frames or more', async () => {
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Play' }));
    expect(handlers.changeAnimation).toHaveBeenCalledWith({ ...animationOn, playing: true });
  });

  it('selects a pressed frame, stopping playback first', () => {
    vi.useFakeTimers();
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: { ...animationOn, playing: true }, playhead: 2 })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    expect(screen.getByRole('button', { name: 'Frame 3' }).getAttribute('data-playing')).toBe('true');
    const frame = screen.getByRole('button', { name: 'Frame 2' });
    fireEvent.pointerDown(frame, { button: 0, clientX: 10, pointerId: 1 });
    act(() => vi.advanceTimersByTime(100));
    fireEvent.pointerUp(frame, { clientX: 10, pointerId: 1 });
    expect(handlers.changeAnimation).toHaveBeenCalledWith({ ...animationOn, playing: false });
    expect(handlers.setActiveLayer).toHaveBeenCalledWith('f2');
    expect(handlers.changeAnimation.mock.invocationCallOrder[0]).toBeLessThan(handlers.setActiveLayer.mock.invocationCallOrder[0]!);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    // frame, horizontal movement, move
    ['Frame 1', 64, [0, 1]],
    ['Frame 1', 200, [0, 2]],
    ['Frame 3', -90, [2, 1]],
    ['Frame 2', 31, undefined],
  ])('a long-pressed %s dragged %s px reorders %j', (name, dx, move) => {
    vi.useFakeTimers();
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    longPress(screen.getByRole('button', { name }), dx);
    if (move) expect(handlers.reorderLayer).toHaveBeenCalledWith(...move);
    else expect(handlers.reorderLayer).not.toHaveBeenCalled();
    expect(handlers.setActiveLayer).not.toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('duplicates and deletes a frame from its menu, which the keyboard opens too', async () => {
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    const user = userEvent.setup();
    screen.getByRole('button', { name: 'Frame 2' }).focus();
    await user.keyboard('{Shift>}{F10}{/Shift}');
    await user.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(handlers.deleteLayer).toHaveBeenCalledWith('f2');
    screen.getByRole('button', { name: 'Frame 3' }).focus();
    await user.keyboard('{ContextMenu}');
    await user.click(screen.getByRole('menuitem', { name: 'Duplicate' }));
    expect(handlers.duplicateLayer).toHaveBeenCalledWith('f3');
  });

  it('offers the frame rates 4 to 60', async () => {
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Frame rate: 12 fps' }));
    const rates = screen.getAllByRole('menuitemradio').map((item) => item.textContent);
    expect(rates).toEqual(['4 fps', '6 fps', '8 fps', '12 fps', '15 fps', '18 fps', '24 fps', '30 fps', '60 fps']);
    await user.click(screen.getByRole('menuitemradio', { name: '24 fps' }));
    expect(handlers.changeAnimation).toHaveBeenCalledWith({ ...animationOn, fps: 24 });
  });

  it('stores the wheel layout, draws frames within 4 of the focused one, and turns by keyboard', async () => {
    const many = Array.from({ length: 12 }, (_, i) => layer(`f${i + 1}`));
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: many, activeLayerId: 'f6', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Show frames on a wheel' }));
    expect(storage().getString('frame-timeline-layout')).toBe('wheel');
    const drawn = [...document.querySelectorAll('.frame-wheel-frame')].map((frame) => frame.getAttribute('aria-label'));
    expect(drawn).toEqual(['Frame 2', 'Frame 3', 'Frame 4', 'Frame 5', 'Frame 6', 'Frame 7', 'Frame 8', 'Frame 9', 'Frame 10']);
    screen.getByRole('slider', { name: /^Frame wheel/ }).focus();
    await user.keyboard('{ArrowRight}');
    expect(handlers.setActiveLayer).toHaveBeenCalledWith('f7');
  });

  it('turns the wheel by dragging, 75 px per frame', () => {
    storage().set('frame-timeline-layout', 'wheel');
    const many = Array.from({ length: 8 }, (_, i) => layer(`f${i + 1}`));
    const handlers = recordingHandlers();
    render(<FrameTimeline state={panelState({ layers: many, activeLayerId: 'f4', animation: animationOn })} handlers={handlers} onOpenAnimationTool={vi.fn()} />);
    const dial = screen.getByRole('slider', { name: /^Frame wheel/ });
    fireEvent.pointerDown(dial, { button: 0, clientX: 300, pointerId: 1 });
    fireEvent.pointerMove(dial, { clientX: 150, pointerId: 1 });
    expect(dial.getAttribute('aria-valuenow')).toBe('6');
    fireEvent.pointerUp(dial, { clientX: 150, pointerId: 1 });
    expect(handlers.setActiveLayer).toHaveBeenCalledWith('f6');
  });

  it('adds a frame and opens the animation tool', async () => {
    const handlers = recordingHandlers();
    const openTool = vi.fn();
    render(<FrameTimeline state={panelState({ layers: frames, activeLayerId: 'f1', animation: { ...animationOn, playing: true } })} handlers={handlers} onOpenAnimationTool={openTool} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Add frame' }));
    expect(handlers.changeAnimation).toHaveBeenCalledWith({ ...animationOn, playing: false });
    expect(handlers.addLayer).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Animation settings' }));
    expect(openTool).toHaveBeenCalledTimes(1);
  });
});
