// A change of device pixel ratio (the window moved to a screen of another density, page zoom)
// changes the surface's device pixels without any change of CSS size, so a resize observer never
// reports it: it is watched through a resolution query, re-armed at each new ratio.
export interface RatioWindow {
  readonly devicePixelRatio: number;
  matchMedia?(query: string): MediaQueryList;
}

export function observeDevicePixelRatio(view: RatioWindow, callback: () => void): () => void {
  if (typeof view.matchMedia !== 'function') return () => {};
  let query: MediaQueryList | null = null;
  const changed = () => {
    arm();
    callback();
  };
  const arm = () => {
    query?.removeEventListener('change', changed);
    query = view.matchMedia!(`(resolution: ${view.devicePixelRatio}dppx)`);
    query.addEventListener('change', changed);
  };
  arm();
  return () => query?.removeEventListener('change', changed);
}
