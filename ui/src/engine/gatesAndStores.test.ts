import { describe, expect, it } from 'vitest';
import {
  brushAvailable,
  engineSupportsLayerBudget,
  engineSupportsSelectionTools,
  EXPECTED_ENGINE_BUILD,
  isValidEngineBuild,
} from './buildInfo';
import { brushCursor } from './cursor';
import { deviceMemoryBelow, deviceMemoryBytesFrom, deviceMemoryGib } from './deviceMemory';
import { isEditableTarget, shortcutFor, workspaceShortcutFor, type KeyInput } from './shortcuts';
import { createViewCommands, createWorkspaceStore } from './workspace';

const key = (k: string, code: string, extra: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...extra,
});

describe('engine build gates', () => {
  it('accepts only engine-yyyy-mm-dd builds and compares them as text', () => {
    expect(isValidEngineBuild(EXPECTED_ENGINE_BUILD)).toBe(true);
    expect(isValidEngineBuild('engine-26-11-04')).toBe(false);
    expect(engineSupportsSelectionTools('engine-2026-11-01a')).toBe(true);
    expect(engineSupportsSelectionTools('engine-2026-10-31z')).toBe(false);
    expect(engineSupportsLayerBudget('zzz-engine-2026-12-01')).toBe(false);
    expect(brushAvailable('pixelDust', 'engine-2026-11-04c')).toBe(false);
    expect(brushAvailable('pixelDust', EXPECTED_ENGINE_BUILD)).toBe(true);
    expect(brushAvailable('monoline', 'not a build')).toBe(true);
    expect(brushAvailable('toString', 'not a build')).toBe(true);
  });
});

describe('device memory class', () => {
  it('knows the memory only when the web view reports it', () => {
    expect(deviceMemoryBytesFrom(undefined)).toBeNull();
    expect(deviceMemoryBytesFrom(8)).toBe(8 * 2 ** 30);
    expect(deviceMemoryBelow(4, null)).toBe(false);
    expect(deviceMemoryBelow(4, 2 * 2 ** 30)).toBe(true);
    expect(deviceMemoryBelow(4, 4 * 2 ** 30)).toBe(false);
    expect(deviceMemoryGib(null)).toBe(0);
    expect(deviceMemoryGib(deviceMemoryBytesFrom(0.5))).toBe(0.5);
  });
});

describe('workspace store and view commands', () => {
  it('notifies only on a real change and stops after unsubscribe', () => {
    const store = createWorkspaceStore();
    const seen: number[] = [];
    const stop = store.subscribe((state) => seen.push(state.zoom));
    store.set({ zoom: 1, tool: 'brush' });
    store.set({ zoom: 2 });
    stop();
    store.set({ zoom: 3 });
    expect(seen).toEqual([2]);
    expect(store.get()).toMatchObject({ zoom: 3, tool: 'brush', hidden: false });
    const bus = createViewCommands();
    const commands: string[] = [];
    bus.subscribe((command) => commands.push(command));
    bus.send('fit');
    expect(commands).toEqual(['fit']);
  });
});

describe('keyboard maps', () => {
  it.each([
    [key('z', 'KeyZ', { ctrlKey: true }), 'undo'],
    [key('Z', 'KeyZ', { metaKey: true, shiftKey: true }), 'redo'],
    [key('y', 'KeyY', { ctrlKey: true }), 'redo'],
    [key('Y', 'KeyY', { ctrlKey: true, shiftKey: true }), null],
    [key('0', 'Numpad0', { ctrlKey: true }), 'fit'],
    [key('=', 'Equal', { ctrlKey: true }), 'zoomIn'],
    [key('-', 'NumpadSubtract', { ctrlKey: true }), 'zoomOut'],
    [key('z', 'KeyZ', { ctrlKey: true, altKey: true }), null],
    [key('z', 'KeyZ'), null],
  ] as const)('canvas shortcut %#', (input, expected) => {
    expect(shortcutFor(input)).toBe(expected);
  });

  it('maps the workspace keys', () => {
    expect(workspaceShortcutFor(key('0', 'Digit0'))).toEqual({ kind: 'opacity', opacity: 1 });
    expect(workspaceShortcutFor(key('1', 'Numpad1'))).toEqual({ kind: 'opacity', opacity: 0.1 });
    expect(workspaceShortcutFor(key('ü', 'BracketRight'))).toEqual({ kind: 'size', direction: 1 });
    expect(workspaceShortcutFor(key('G', 'KeyG'))).toEqual({ kind: 'tool', tool: 'fill' });
    expect(workspaceShortcutFor(key('N', 'KeyN', { ctrlKey: true, shiftKey: true }))).toEqual({ kind: 'newLayer' });
    expect(workspaceShortcutFor(key('Tab', 'Tab', { repeat: true }))).toBeNull();
    expect(workspaceShortcutFor(key('b', 'KeyB', { ctrlKey: true }))).toBeNull();
  });

  it('treats text entry as editable, range sliders not', () => {
    expect(isEditableTarget({ tagName: 'INPUT', type: 'text' })).toBe(true);
    expect(isEditableTarget({ tagName: 'INPUT', type: 'range' })).toBe(false);
    expect(isEditableTarget({ tagName: 'DIV', isContentEditable: true })).toBe(true);
    expect(isEditableTarget({ tagName: 'CANVAS' })).toBe(false);
    expect(isEditableTarget(null)).toBe(false);
  });
});

describe('brush cursor', () => {
  const base = { tool: 'brush', strokeWidth: 10, scale: 1, spaceHeld: false, panning: false, gestureMode: 'camera' } as const;
  it.each([
    [{ panning: true, spaceHeld: true }, { css: 'grabbing', ring: null }],
    [{ spaceHeld: true }, { css: 'grab', ring: null }],
    [{ gestureMode: 'selection' as const }, { css: 'move', ring: null }],
    [{ tool: 'fill' }, { css: 'crosshair', ring: null }],
    [{ scale: 0.5 }, { css: 'crosshair', ring: null }],
    [{ tool: 'eraser', scale: 2 }, { css: 'none', ring: 20 }],
  ])('cursor %#', (change, expected) => {
    expect(brushCursor({ ...base, ...change })).toEqual(expected);
  });
});
