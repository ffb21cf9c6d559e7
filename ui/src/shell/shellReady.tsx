// The interface tells the shell it can be shown (app_ready) once its first render is on screen
// with its fonts: the shell keeps the window hidden until then, so a window shown earlier would
// flash an empty page or fallback fonts.
import { useEffect } from 'react';
import { notifyShellReady } from '../host/host';

/** What the page offers to tell when its first render can be seen. */
export interface PageSignals {
  /** Settles once the page's fonts have loaded or failed. */
  fontsReady(): Promise<unknown>;
  /** Whether the page is shown: a page that is not paints no frames. */
  visible(): boolean;
  requestAnimationFrame(callback: () => void): void;
}

function browserSignals(): PageSignals {
  return {
    // A page without the font loading interface has no fonts to wait for.
    fontsReady: () => (document.fonts as FontFaceSet | undefined)?.ready ?? Promise.resolve(),
    visible: () => document.visibilityState === 'visible',
    requestAnimationFrame: (callback) => void requestAnimationFrame(() => callback()),
  };
}

/**
 * Sends app_ready once the fonts are settled and, in a page that is shown, a frame has been
 * painted since. Called once the first render has been committed.
 */
export async function notifyShellReadyAfterPaint(signals: PageSignals): Promise<void> {
  // Fonts that failed still leave the page ready: it shows with its fallback fonts.
  await signals.fontsReady().catch(() => undefined);
  if (signals.visible()) {
    // A frame callback runs before its frame is painted; the next one runs after it was.
    await new Promise<void>((resolve) =>
      signals.requestAnimationFrame(() => signals.requestAnimationFrame(resolve)),
    );
  }
  notifyShellReady();
}

/** Rendered beside the page's root layout: its effect runs once that layout is committed. */
export function ShellReadySignal({ signals }: { signals?: PageSignals }) {
  useEffect(() => {
    void notifyShellReadyAfterPaint(signals ?? browserSignals());
  }, [signals]);
  return null;
}
