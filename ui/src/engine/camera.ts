/** The view's camera, kept on the interface side; the engine receives a copy with `SetCamera`. */

export interface Camera {
  tx: number;
  ty: number;
  scale: number;
  rotation: number;
}

export interface ViewSize {
  width: number;
  height: number;
}

export interface CanvasSize {
  width: number;
  height: number;
}

export interface Insets {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Point {
  x: number;
  y: number;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 10;
export const KEY_ZOOM_STEP = 1.25;
export const FIT_MARGIN = 32;
export const LEFT_DOCK_WIDTH = 244;
export const OPTIONS_BAR_HEIGHT = 52;
export const STATUS_BAR_HEIGHT = 30;
export const DOCK_WIDTH = 300;
export const DOCK_COLLAPSED_WIDTH = 36;

export const INITIAL_CAMERA: Camera = { tx: 0, ty: 0, scale: 1, rotation: 0 };
export const NO_INSETS: Insets = { left: 0, top: 0, right: 0, bottom: 0 };

export function screenToCanvas(cam: Camera, view: ViewSize, sx: number, sy: number): Point {
  const cx = view.width / 2;
  const cy = view.height / 2;
  const hx = sx - cx;
  const hy = sy - cy;
  const c = Math.cos(-cam.rotation);
  const s = Math.sin(-cam.rotation);
  return {
    x: (hx * c - hy * s) / cam.scale + cx - cam.tx,
    y: (hx * s + hy * c) / cam.scale + cy - cam.ty,
  };
}

export function canvasToScreen(cam: Camera, view: ViewSize, x: number, y: number): Point {
  const cx = view.width / 2;
  const cy = view.height / 2;
  const h = x + cam.tx - cx;
  const u = y + cam.ty - cy;
  const c = Math.cos(cam.rotation);
  const s = Math.sin(cam.rotation);
  return { x: (h * c - u * s) * cam.scale + cx, y: (h * s + u * c) * cam.scale + cy };
}

export function panBy(cam: Camera, dx: number, dy: number): Camera {
  const c = Math.cos(-cam.rotation);
  const s = Math.sin(-cam.rotation);
  return {
    ...cam,
    tx: cam.tx + (dx * c - dy * s) / cam.scale,
    ty: cam.ty + (dx * s + dy * c) / cam.scale,
  };
}

/** Moves the translation so that `anchor` (canvas) stays under the screen point (px, py). */
function keepAnchor(next: Camera, view: ViewSize, anchor: Point, px: number, py: number): Camera {
  const unshifted = screenToCanvas({ ...next, tx: 0, ty: 0 }, view, px, py);
  return { ...next, tx: unshifted.x - anchor.x, ty: unshifted.y - anchor.y };
}

export function zoomAt(cam: Camera, view: ViewSize, factor: number, px: number, py: number): Camera {
  const anchor = screenToCanvas(cam, view, px, py);
  const scale = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, cam.scale * factor));
  return keepAnchor({ ...cam, scale }, view, anchor, px, py);
}

export function rotateAt(cam: Camera, view: ViewSize, delta: number, px: number, py: number): Camera {
  const anchor = screenToCanvas(cam, view, px, py);
  return keepAnchor({ ...cam, rotation: cam.rotation + delta }, view, anchor, px, py);
}

/** Centres the canvas in the free area of the view, never enlarged above 100 %. */
export function autoFit(
  view: ViewSize,
  canvas: CanvasSize,
  margin = FIT_MARGIN,
  insets: Insets = NO_INSETS,
): Camera {
  const aw = view.width - insets.left - insets.right;
  const ah = view.height - insets.top - insets.bottom;
  const scale = Math.min((aw - margin) / canvas.width, (ah - margin) / canvas.height, 1);
  const ax = insets.left + aw / 2;
  const ay = insets.top + ah / 2;
  const cx = view.width / 2;
  const cy = view.height / 2;
  return {
    tx: (ax - cx) / scale + cx - canvas.width / 2,
    ty: (ay - cy) / scale + cy - canvas.height / 2,
    scale,
    rotation: 0,
  };
}

export interface SetCameraCommand {
  type: 'SetCamera';
  translate_x: number;
  translate_y: number;
  scale: number;
  rotation: number;
}

export function setCameraCommand(cam: Camera): SetCameraCommand {
  return { type: 'SetCamera', translate_x: cam.tx, translate_y: cam.ty, scale: cam.scale, rotation: cam.rotation };
}

export interface PanelLayout {
  hidden: boolean;
  dockCollapsed: boolean;
}

/** The room the desktop panels take around the canvas. */
export function fitInsets(workspace: PanelLayout): Insets {
  if (workspace.hidden) return NO_INSETS;
  return {
    left: LEFT_DOCK_WIDTH,
    top: OPTIONS_BAR_HEIGHT,
    right: workspace.dockCollapsed ? DOCK_COLLAPSED_WIDTH : DOCK_WIDTH,
    bottom: STATUS_BAR_HEIGHT,
  };
}
