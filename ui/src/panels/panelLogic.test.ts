import { describe, expect, it, vi } from 'vitest';
import { createKvView } from '../host/kvView';
import { createStorageAdapter, type StorageAdapter } from '../host/storage';
import { initialCategory, pickerCategories, searchBrushes } from './brushSearch';
import { BrushPreviewCache, planPreview, type PreviewInputs } from './brushPreviews';
import { commitHexInput, hexToHsv, hsvToHex, sanitizeHexInput } from './color';
import { dropRow, reorderForDrag, renamedLayerName } from './layerDrag';
import { frameDropIndex, scrubbedFrame, stripScrollFor, wheelAngle, wheelFocusAfterDrag } from './frameTimeline';
import {
  addPaletteColor,
  DEFAULT_PALETTE,
  markBrushSeen,
  readFavoriteBrushes,
  readPalette,
  readSeenNewBrushes,
  readTimelineLayout,
  removePaletteEntry,
  toggleFavoriteBrush,
} from './panelStore';
import { sanitizeSymmetry } from './symmetry';
import type { BrushPreviewRequest } from './contract';

function storeWith(values: Record<string, string> = {}): StorageAdapter {
  return createStorageAdapter(createKvView({ default: values }, null));
}

const names = (brushes: readonly { name: string }[]): string[] => brushes.map((brush) => brush.name);

describe('brush search', () => {
  it.each([
    ['acrylic', ['Dry Acrylic', 'Wet Acrylic']],
    ['ÉLECTRIC', ['Electric Neon', 'Electric']],
    ['  neon   electric ', ['Electric Neon']],
    ['ACRYL wet', ['Wet Acrylic']],
    ['zzz', []],
    ['   ', []],
  ])('%j lists %j in catalogue order', (query, expected) => {
    expect(names(searchBrushes(query))).toEqual(expected);
  });

  it('puts recents first only when the drawing has some, dropping unknown ids and repeats', () => {
    expect(pickerCategories(['neon'], []).map((category) => category.id)[0]).toBe('favorites');
    const categories = pickerCategories(['electric', 'gone', 'neon'], ['rain', 'nope', 'rain', 'neon']);
    expect(categories[0]?.id).toBe('recents');
    expect(categories[0]?.brushes.map((brush) => brush.id)).toEqual(['rain', 'neon']);
    expect(categories[1]?.brushes.map((brush) => brush.id)).toEqual(['electric', 'neon']);
  });

  it('starts on the catalogue category of the current brush, else the first', () => {
    const categories = pickerCategories(['neon'], ['neon']);
    expect(initialCategory(categories, 'neon')).not.toBe('recents');
    expect(initialCategory(categories, 'neon')).not.toBe('favorites');
    expect(categories.find((category) => category.id === initialCategory(categories, 'rain'))?.brushes.some((b) => b.id === 'rain')).toBe(true);
    expect(initialCategory(categories, 'unknown')).toBe('recents');
  });
});

describe('stored panel data', () => {
  it.each([
    ['missing', undefined, ['neon', 'electric']],
    ['not JSON', '[neon', ['neon', 'electric']],
    ['not an array', '{"a":1}', ['neon', 'electric']],
    ['mixed types', '["neon", 3]', ['neon', 'electric']],
    ['stored', '["rain"]', ['rain']],
    ['stored empty', '[]', []],
  ])('favourites when %s', (_, text, expected) => {
    expect(readFavoriteBrushes(storeWith(text === undefined ? {} : { 'favorite-brushes': text }))).toEqual(expected);
  });

  it('toggles a favourite and stores it at once, starting from the defaults when damaged', () => {
    const store = storeWith({ 'favorite-brushes': 'oops' });
    expect(toggleFavoriteBrush('rain', store)).toEqual(['neon', 'electric', 'rain']);
    expect(toggleFavoriteBrush('neon', store)).toEqual(['electric', 'rain']);
    expect(JSON.parse(store.getString('favorite-brushes') ?? '')).toEqual(['electric', 'rain']);
  });

  it('falls back to the default palette when the stored value is not an array of strings', () => {
    for (const text of ['nope', '"#FFFFFF"', '[1,2]', 'null']) {
      expect(readPalette(storeWith({ 'user-palette-v1': text }))).toEqual(DEFAULT_PALETTE);
    }
  });

  it('adds a palette colour in capitals once, and refuses at 40', () => {
    const store = storeWith({ 'user-palette-v1': '["#FF3B30"]' });
    expect(addPaletteColor('#ff3b30', store)).toBe('present');
    expect(readPalette(store)).toEqual(['#FF3B30']);
    expect(addPaletteColor('#a1b2c3', store)).toBe('added');
    expect(readPalette(store)).toEqual(['#FF3B30', '#A1B2C3']);

    const full = storeWith({ 'user-palette-v1': JSON.stringify(Array.from({ length: 40 }, (_, i) => `#0000${i.toString(16).padStart(2, '0')}`)) });
    expect(addPaletteColor('#FFFFFF', full)).toBe('full');
    expect(readPalette(full)).toHaveLength(40);
  });

  it('removes only the pressed palette entry, even when another entry has the same colour', () => {
    const store = storeWith({ 'user-palette-v1': '["#111111","#222222","#111111"]' });
    expect(removePaletteEntry(2, store)).toEqual(['#111111', '#222222']);
    expect(removePaletteEntry(7, store)).toEqual(['#111111', '#222222']);
  });

  it('remembers picked new brushes once, and reads the timeline layout with "strip" as default', () => {
    const store = storeWith({ 'seen-new-brushes': 'garbage', 'frame-timeline-layout': 'spiral' });
    markBrushSeen('grass', store);
    markBrushSeen('grass', store);
    expect(readSeenNewBrushes(store)).toEqual(['grass']);
    expect(readTimelineLayout(store)).toBe('strip');
    expect(readTimelineLayout(storeWith({ 'frame-timeline-layout': 'wheel' }))).toBe('wheel');
  });
});

describe('brush previews', () => {
  const inputs: PreviewInputs = { brushId: 'neon', tileWidth: 120, color: '#FFFFFF', strokeWidth: 20, overrides: undefined, lowMemory: false };

  it.each([
    // tile width, stroke, width, height, stroke width
    [120, 20, 360, 168, 24],
    [200, 4, 512, 143, 10.24],
    [512, 6, 512, 56, 6],
  ])('renders a %s px tile at k = min(3, 512/t) (stroke %s)', (tileWidth, strokeWidth, width, height, stroke) => {
    const plan = planPreview({ ...inputs, tileWidth, strokeWidth });
    expect(plan?.request).toMatchObject({ width, height });
    expect(plan?.request.strokeWidth).toBeCloseTo(stroke, 10);
  });

  it.each([
    ['neon', undefined, false, 12, 5],
    ['neon', undefined, true, 1, 1],
    ['monoline', { animation: { amplitude: 0 } }, false, 1, 1],
    ['monoline', { animation: { speed: 0 } }, false, 1, 1],
    ['shaggyInk', undefined, false, 12, 5],
    ['stardust', { animation: { amplitude: 0 } }, false, 12, 5],
    ['not-a-brush', undefined, false, 1, 1],
  ])('gives %s (overrides %j, low memory %s) %s frames at %s fps', (brushId, overrides, lowMemory, frames, fps) => {
    expect(planPreview({ ...inputs, brushId, overrides, lowMemory })?.request).toMatchObject({ frames, fps });
  });

  it('keys the cache by every input that changes the picture', () => {
    const key = (change: Partial<PreviewInputs>) => planPreview({ ...inputs, ...change })?.key;
    const base = key({});
    expect(key({ color: '#000000' })).not.toBe(base);
    expect(key({ strokeWidth: 5 })).not.toBe(base);
    expect(key({ strokeWidth: 30 })).toBe(base);
    expect(key({ tileWidth: 100 })).not.toBe(base);
    expect(key({ overrides: { animation: { speed: 9 } } })).not.toBe(base);
    expect(key({ overrides: { render: { widthMultiplier: 2 } } })).not.toBe(base);
    expect(key({ lowMemory: true })).not.toBe(base);
  });

  function deferredRenderer() {
    const calls: { request: BrushPreviewRequest; resolve(frames: string[]): void; reject(error: Error): void }[] = [];
    const render = vi.fn(
      (request: BrushPreviewRequest) =>
        new Promise<string[]>((resolve, reject) => {
          calls.push({ request, resolve, reject });
        }),
    );
    return { calls, render };
  }
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('shares identical requests, runs one at a time and caches the answer', async () => {
    const { calls, render } = deferredRenderer();
    const cache = new BrushPreviewCache(render);
    const neon = planPreview(inputs)!;
    const rain = planPreview({ ...inputs, brushId: 'rain' })!;
    const first = cache.request(neon);
    const same = cache.request(neon);
    const other = cache.request(rain);
    await flush();
    expect(render).toHaveBeenCalledTimes(1);
    calls[0]!.resolve(['a', 'b']);
    expect(await first).toEqual(['a', 'b']);
    expect(await same).toEqual(['a', 'b']);
    await flush();
    expect(render).toHaveBeenCalledTimes(2);
    expect(calls[1]!.request.brushId).toBe('rain');
    calls[1]!.resolve(['c']);
    expect(await other).toEqual(['c']);
    expect(cache.cached(neon.key)).toEqual(['a', 'b']);
    expect(await cache.request(neon)).toEqual(['a', 'b']);
    expect(render).toHaveBeenCalledTimes(2);
  });

  it('does not cache a superseded or timed-out render, and the queue goes on after it', async () => {
    const { calls, render } = deferredRenderer();
    const cache = new BrushPreviewCache(render);
    const neon = planPreview(inputs)!;
    const failed = cache.request(neon);
    const next = cache.request(planPreview({ ...inputs, brushId: 'rain' })!);
    await flush();
    calls[0]!.reject(new Error('superseded'));
    await expect(failed).rejects.toThrow('superseded');
    await flush();
    calls[1]!.resolve(['r']);
    expect(await next).toEqual(['r']);
    expect(cache.cached(neon.key)).toBeUndefined();
    const again = cache.request(neon);
    await flush();
    expect(render).toHaveBeenCalledTimes(3);
    calls[2]!.resolve(['n']);
    expect(await again).toEqual(['n']);
  });
});

describe('colour', () => {
  it.each([
    ['#ff00aa', 'FF00AA'],
    ['zz12 3g4', '1234'],
    ['abcdef01', 'ABCDEF'],
    ['', ''],
  ])('the hex field keeps %j as %j', (typed, kept) => {
    expect(sanitizeHexInput(typed)).toBe(kept);
  });

  it.each([
    ['f0a', '#FF00AA'],
    ['12ab9C', '#12AB9C'],
    ['1234', undefined],
    ['12', undefined],
    ['', undefined],
  ])('committing %j gives %j', (typed, color) => {
    expect(commitHexInput(typed)).toBe(color);
  });

  it('converts between hex and hue/saturation/brightness without drift', () => {
    expect(hexToHsv('#FF0000')).toEqual({ h: 0, s: 1, v: 1 });
    expect(hexToHsv('#000000')).toEqual({ h: 0, s: 0, v: 0 });
    for (const color of ['#12AB9C', '#FF3B30', '#5856D6', '#8E8E93', '#FFFFFF', '#0000FF']) {
      expect(hsvToHex(hexToHsv(color))).toBe(color);
    }
  });
});

describe('layer rows', () => {
  it.each([
    // start row (top first), dy, count, engine move
    [0, 22, 3, undefined],
    [0, -22, 3, undefined],
    [1, 22.9, 3, undefined],
    [0, 23, 3, { from: 2, to: 1 }],
    [0, 92, 3, { from: 2, to: 0 }],
    [0, 500, 3, { from: 2, to: 0 }],
    [2, -46, 3, { from: 0, to: 1 }],
    [0, -100, 3, undefined],
  ])('row %s dragged by %s px of %s rows moves %j', (start, dy, count, move) => {
    expect(reorderForDrag(start, dy, count)).toEqual(move);
  });

  it('clamps the drop row to the list', () => {
    expect(dropRow(1, 1000, 4)).toBe(3);
    expect(dropRow(1, -1000, 4)).toBe(0);
  });

  it.each([
    ['   ', 'Layer 1', undefined],
    ['', 'Layer 1', undefined],
    [' Layer 1 ', 'Layer 1', undefined],
    ['  Sky ', 'Layer 1', 'Sky'],
  ])('renaming to %j from %j commits %j', (typed, current, committed) => {
    expect(renamedLayerName(typed, current)).toBe(committed);
  });
});

describe('frame timeline', () => {
  it.each([
    [0, 31, 5, 0],
    [0, 32, 5, 1],
    [2, -128, 5, 0],
    [4, 64, 5, 4],
    [1, 200, 5, 4],
  ])('frame %s dragged %s px of %s lands at %s', (start, dx, count, landed) => {
    expect(frameDropIndex(start, dx, count)).toBe(landed);
  });

  it('scrolls the focused frame to the third place, scrubs and turns the wheel', () => {
    expect([0, 1, 2, 5].map(stripScrollFor)).toEqual([0, 0, 0, 192]);
    expect([0, 0.49, 0.99, 1].map((fraction) => scrubbedFrame(fraction, 4))).toEqual([0, 1, 3, 3]);
    expect(wheelFocusAfterDrag(3, -150, 10)).toBe(5);
    expect(wheelFocusAfterDrag(3, 37, 10)).toBe(3);
    expect(wheelFocusAfterDrag(0, 400, 10)).toBe(0);
    expect([wheelAngle(5, 3), wheelAngle(7, 3), wheelAngle(8, 3), wheelAngle(0, 3.5)]).toEqual([54, 108, undefined, -94.5]);
  });
});

describe('stored symmetry', () => {
  it.each([
    [{ mode: 'radial', branches: 6.6, rotational: true }, { mode: 'radial', branches: 7, rotational: true }],
    [{ mode: 'spiral', branches: 4, rotational: true }, { mode: 'none', branches: 4, rotational: true }],
    [{ mode: 'quadrant', branches: 40, rotational: 'true' }, { mode: 'quadrant', branches: 12, rotational: false }],
    [{ mode: 'vertical', branches: 0 }, { mode: 'vertical', branches: 2, rotational: false }],
    [{ mode: 'radial', branches: 'six' }, { mode: 'radial', branches: 4, rotational: false }],
    [{ branches: Number.NaN }, { mode: 'none', branches: 4, rotational: false }],
    [null, { mode: 'none', branches: 4, rotational: false }],
    ['radial', { mode: 'none', branches: 4, rotational: false }],
  ])('%j is read as %j', (stored, symmetry) => {
    expect(sanitizeSymmetry(stored)).toEqual(symmetry);
  });
});
