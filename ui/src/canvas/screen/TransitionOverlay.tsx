// What covers the canvas while a drawing opens: the zoom from where it was chosen, its thumbnail,
// and a loader when loading takes a while.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { OPEN_ZOOM_MS, TRANSITION_EASING, type OverlayState } from '../transition';
import './TransitionOverlay.css';

export interface OriginRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export interface TransitionOverlayProps {
  state: OverlayState;
  origin: OriginRect | null;
  thumbnail: string | null;
  reducedMotion: boolean;
}

export function TransitionOverlay({ state, origin, thumbnail, reducedMotion }: TransitionOverlayProps) {
  const { t } = useTranslation();
  const panel = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const element = panel.current;
    if (!element || !origin || reducedMotion || typeof element.animate !== 'function') return;
    const scaleX = origin.width / window.innerWidth;
    const scaleY = origin.height / window.innerHeight;
    element.animate(
      [
        { transform: `translate(${origin.left}px, ${origin.top}px) scale(${scaleX}, ${scaleY})`, borderRadius: '16px' },
        { transform: 'translate(0, 0) scale(1, 1)', borderRadius: '0px' },
      ],
      { duration: OPEN_ZOOM_MS, easing: TRANSITION_EASING, fill: 'both' },
    );
  }, [origin, reducedMotion]);
  if (!state.shown) return null;
  return (
    <div className={`transition-overlay${state.leaving ? ' transition-overlay--leaving' : ''}`} aria-hidden={!state.loader}>
      <div ref={panel} className="transition-overlay__panel">
        {thumbnail ? <img className="transition-overlay__thumbnail" src={`data:image/png;base64,${thumbnail}`} alt="" /> : null}
      </div>
      {state.loader ? (
        <div className="transition-overlay__loader" role="status">
          <span className="transition-overlay__spinner" aria-hidden="true" />
          <span>{t('desktop.loading')}</span>
        </div>
      ) : null}
    </div>
  );
}
