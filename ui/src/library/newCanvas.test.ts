import { describe, expect, it } from 'vitest';
import { customSide, newCanvasOrigin, newCanvasPath, openProjectPath, presetPreview, typedSide } from './newCanvas';

describe('new canvas', () => {
  it.each([
    ['99999', '9999', 4096],
    ['', '', 1080],
    ['abc', '', 1080],
    ['12', '12', 64],
    ['1 9x2 0', '1920', 1920],
    ['0064', '0064', 64],
    ['4096', '4096', 4096],
  ])('custom side %j is kept as %j and creates %d', (typed, kept, created) => {
    expect(typedSide(typed)).toBe(kept);
    expect(customSide(typed)).toBe(created);
  });

  it('draws preset tiles with the longest side 64', () => {
    expect(presetPreview(1080, 1920)).toEqual({ width: 36, height: 64 });
    expect(presetPreview(2000, 1400)).toEqual({ width: 64, height: 45 });
  });

  it('starts the opening from a centred rectangle 160 high, 80 to 280 wide', () => {
    const viewport = { width: 1000, height: 800 };
    expect(newCanvasOrigin(1080, 1080, viewport)).toEqual({ left: 420, top: 320, width: 160, height: 160 });
    expect(newCanvasOrigin(512, 4096, viewport).width).toBe(80);
    expect(newCanvasOrigin(4096, 512, viewport).width).toBe(280);
  });

  it('builds the canvas routes', () => {
    expect(newCanvasPath(1280, 720, 5)).toBe('/canva?w=1280&h=720&_k=5');
    expect(newCanvasPath(512, 512, 5, { brush: 'neon', frames: true, noBackground: true })).toBe(
      '/canva?w=512&h=512&_k=5&brush=neon&frames=1&nobg=1',
    );
    const project = { id: 'p', width: 10, height: 20 };
    expect(openProjectPath(project)).toBe('/canva?id=p&w=10&h=20');
    expect(openProjectPath(project, 9)).toBe('/canva?id=p&w=10&h=20&share=9');
  });
});
