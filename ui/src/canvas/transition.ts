// The overlay between opening a drawing and seeing it: a zoom from where the drawing was chosen,
// a loader when loading takes a while, and fail-safes so the overlay never stays.

export const OPEN_ZOOM_MS = 320;
export const CLOSE_ZOOM_MS = 260;
export const FADE_OUT_MS = 200;
export const LOADER_DELAY_MS = 200;
export const LOADER_FADE_IN_MS = 150;
export const OPEN_FAILSAFE_MS = 1500;
export const LOADING_FAILSAFE_MS = 30_000;
export const TRANSITION_EASING = 'cubic-bezier(0.165, 0.84, 0.44, 1)';

export interface OverlayState {
  /** The overlay covers the screen. */
  shown: boolean;
  /** It is fading out. */
  leaving: boolean;
  loader: boolean;
}

/**
 * The overlay's timeline. It leaves once the zoom has finished and the canvas is ready, or when a
 * fail-safe fires: 1500 ms after opening, or 30 s after loading started.
 */
export class TransitionTimeline {
  private zoomDone = false;
  private ready = false;
  private loading = false;
  private state: OverlayState = { shown: true, leaving: false, loader: false };
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private failsafe: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly onChange: (state: OverlayState) => void,
    zoomMs: number,
  ) {
    this.after(zoomMs, () => {
      this.zoomDone = true;
      this.maybeLeave();
    });
    this.failsafe = this.after(OPEN_FAILSAFE_MS, () => this.leave());
  }

  get current(): OverlayState {
    return this.state;
  }

  loadingStarted(): void {
    if (this.state.leaving || this.loading) return;
    this.loading = true;
    if (this.failsafe !== null) this.cancel(this.failsafe);
    this.failsafe = this.after(LOADING_FAILSAFE_MS, () => this.leave());
    this.after(LOADER_DELAY_MS, () => {
      if (!this.ready && !this.state.leaving) this.update({ loader: true });
    });
  }

  canvasReady(): void {
    this.ready = true;
    this.maybeLeave();
  }

  release(): void {
    this.leave();
  }

  dispose(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }

  private maybeLeave(): void {
    if (this.zoomDone && this.ready) this.leave();
  }

  private leave(): void {
    if (this.state.leaving || !this.state.shown) return;
    this.update({ leaving: true, loader: false });
    this.after(FADE_OUT_MS, () => this.update({ shown: false, leaving: false }));
  }

  private update(patch: Partial<OverlayState>): void {
    this.state = { ...this.state, ...patch };
    this.onChange(this.state);
  }

  private after(ms: number, run: () => void): ReturnType<typeof setTimeout> {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      run();
    }, ms);
    this.timers.add(timer);
    return timer;
  }

  private cancel(timer: ReturnType<typeof setTimeout>): void {
    clearTimeout(timer);
    this.timers.delete(timer);
  }
}
