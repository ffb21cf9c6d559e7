// The canvas route's parameters: which project to open, or the size and options of a new canvas.
import { isProjectId } from '../library/projects';

export const CANVAS_ROUTE = '/canva';
export const DEFAULT_CANVAS = { width: 1080, height: 1920 } as const;

export interface CanvasRoute {
  id?: string;
  width: number;
  height: number;
  key?: string;
  share: boolean;
  brush?: string;
  frames: boolean;
  noBackground: boolean;
}

function side(text: string | null, fallback: number): number {
  if (text === null || !/^\s*\d+\s*$/.test(text)) return fallback;
  const value = Number.parseInt(text, 10);
  return value > 0 ? value : fallback;
}

export function parseCanvasRoute(search: URLSearchParams): CanvasRoute {
  const route: CanvasRoute = {
    width: side(search.get('w'), DEFAULT_CANVAS.width),
    height: side(search.get('h'), DEFAULT_CANVAS.height),
    share: search.has('share'),
    frames: search.get('frames') === '1',
    noBackground: search.get('nobg') === '1',
  };
  const id = search.get('id');
  if (id) route.id = id;
  const key = search.get('_k');
  if (key) route.key = key;
  const brush = search.get('brush');
  if (brush) route.brush = brush;
  return route;
}

/** A different project always gets a fresh screen. */
export function canvasScreenKey(route: CanvasRoute): string {
  return route.id ?? route.key ?? 'new';
}

/**
 * The project the route opens. Only a canonical UUID names a project file: any other id (a path,
 * "..") opens a new canvas instead of reaching outside the projects folder.
 */
export function routeProjectId(route: CanvasRoute, log: (text: string) => void): string | undefined {
  if (route.id === undefined) return undefined;
  if (isProjectId(route.id)) return route.id;
  log(`[ENGINE] ignoring a project id that names no project file: ${route.id}`);
  return undefined;
}
