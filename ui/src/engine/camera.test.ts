import { describe, expect, it } from 'vitest';
import {
  autoFit,
  canvasToScreen,
  fitInsets,
  panBy,
  rotateAt,
  screenToCanvas,
  setCameraCommand,
  zoomAt,
  type Camera,
} from './camera';

const view = { width: 800, height: 600 };
const cameras: Camera[] = [
  { tx: 0, ty: 0, scale: 1, rotation: 0 },
  { tx: 35, ty: -12, scale: 2.5, rotation: 0.7 },
  { tx: -300, ty: 80, scale: 0.25, rotation: -2.9 },
];

describe('camera', () => {
  it('maps screen to canvas and back for any camera', () => {
    for (const cam of cameras) {
      for (const [sx, sy] of [[0, 0], [400, 300], [731, 18]] as const) {
        const c = screenToCanvas(cam, view, sx, sy);
        const back = canvasToScreen(cam, view, c.x, c.y);
        expect(back.x).toBeCloseTo(sx, 9);
        expect(back.y).toBeCloseTo(sy, 9);
      }
    }
  });

  it('is the identity at the initial camera and shifts by the translation', () => {
    expect(screenToCanvas(cameras[0]!, view, 123, 45)).toEqual({ x: 123, y: 45 });
    expect(screenToCanvas({ tx: 10, ty: 5, scale: 2, rotation: 0 }, view, 600, 300)).toEqual({
      x: 490,
      y: 295,
    });
  });

  it('pans so the canvas follows the finger under rotation and zoom', () => {
    for (const cam of cameras) {
      const before = canvasToScreen(cam, view, 100, 100);
      const moved = panBy(cam, 30, -20);
      const after = canvasToScreen(moved, view, 100, 100);
      expect(after.x - before.x).toBeCloseTo(30, 9);
      expect(after.y - before.y).toBeCloseTo(-20, 9);
    }
  });

  it('keeps the anchor under the pointer while zooming or rotating, also when clamped', () => {
    for (const cam of cameras) {
      for (const factor of [1.25, 0.8, 1000, 0.0001]) {
        const anchor = screenToCanvas(cam, view, 250, 410);
        const zoomed = zoomAt(cam, view, factor, 250, 410);
        expect(zoomed.scale).toBeGreaterThanOrEqual(0.1);
        expect(zoomed.scale).toBeLessThanOrEqual(10);
        const still = screenToCanvas(zoomed, view, 250, 410);
        expect(still.x).toBeCloseTo(anchor.x, 6);
        expect(still.y).toBeCloseTo(anchor.y, 6);
      }
      const rotated = rotateAt(cam, view, 1.1, 90, 60);
      const anchor = screenToCanvas(cam, view, 90, 60);
      const still = screenToCanvas(rotated, view, 90, 60);
      expect(rotated.rotation).toBeCloseTo(cam.rotation + 1.1, 12);
      expect(still.x).toBeCloseTo(anchor.x, 6);
      expect(still.y).toBeCloseTo(anchor.y, 6);
    }
    expect(zoomAt(cameras[0]!, view, 50, 0, 0).scale).toBe(10);
    expect(zoomAt(cameras[0]!, view, 0.001, 0, 0).scale).toBe(0.1);
  });

  it('fits the canvas centred in the free area, never above 100 %', () => {
    const insets = fitInsets({ hidden: false, dockCollapsed: false });
    expect(insets).toEqual({ left: 244, top: 52, right: 300, bottom: 30 });
    const fitted = autoFit({ width: 1600, height: 1000 }, { width: 2000, height: 1000 }, 32, insets);
    expect(fitted.scale).toBeCloseTo((1600 - 544 - 32) / 2000, 12);
    const centre = canvasToScreen(fitted, { width: 1600, height: 1000 }, 1000, 500);
    expect(centre.x).toBeCloseTo(244 + (1600 - 544) / 2, 9);
    expect(centre.y).toBeCloseTo(52 + (1000 - 82) / 2, 9);
    expect(autoFit({ width: 1600, height: 1000 }, { width: 100, height: 100 }).scale).toBe(1);
    expect(fitInsets({ hidden: true, dockCollapsed: false })).toEqual({ left: 0, top: 0, right: 0, bottom: 0 });
    expect(fitInsets({ hidden: false, dockCollapsed: true }).right).toBe(36);
  });

  it('sends the camera to the engine as SetCamera', () => {
    expect(setCameraCommand({ tx: 1, ty: 2, scale: 3, rotation: 4 })).toEqual({
      type: 'SetCamera',
      translate_x: 1,
      translate_y: 2,
      scale: 3,
      rotation: 4,
    });
  });
});
