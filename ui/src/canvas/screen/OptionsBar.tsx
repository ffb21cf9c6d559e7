// The bar above the canvas: colour, opacity, size, undo, redo and hiding the panels.
import { PanelsTopLeft, Redo2, Undo2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { BarSlider, IconButton, type BarScale } from '../../common/controls';
import { STROKE_SIZE_MAX, STROKE_SIZE_MIN } from '../../engine/strokeSize';
import { OPACITY_MIN } from '../screenState';
import type { CanvasSession } from '../session';
import { useScreen } from './useScreen';
import './OptionsBar.css';

export const OPACITY_SLIDER_WIDTH = 210;
export const SIZE_SLIDER_WIDTH = 230;
const OPACITY_SCALE: BarScale = { min: OPACITY_MIN, max: 1, step: 0.01 };
// Quadratic: fine control over the small sizes people use most.
const SIZE_SCALE: BarScale = { min: STROKE_SIZE_MIN, max: STROKE_SIZE_MAX, step: 0.5, curve: 'quadratic' };

export function OptionsBar({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const state = useScreen(session, (s) => ({
    color: s.color,
    opacity: s.opacity,
    size: s.size,
    canUndo: s.canUndo,
    canRedo: s.canRedo,
    colorCardOpen: s.colorCardOpen,
  }));
  const hex = state.color.toUpperCase();
  return (
    <div className="options-bar" role="toolbar" aria-label={t('desktop.optionsBar')}>
      <IconButton
        label={hex}
        className="options-bar__swatch"
        pressed={state.colorCardOpen}
        onClick={() => session.setColorCardOpen(!state.colorCardOpen)}
        icon={<span className="options-bar__swatch-fill" style={{ background: state.color }} />}
      />
      <div className="options-bar__slider" style={{ flexBasis: OPACITY_SLIDER_WIDTH }}>
        <BarSlider
          label={t('desktop.opacity')}
          scale={OPACITY_SCALE}
          unit="%"
          displayFactor={100}
          value={state.opacity}
          onChange={(opacity) => session.selectOpacity(opacity)}
        />
      </div>
      <div className="options-bar__slider" style={{ flexBasis: SIZE_SLIDER_WIDTH }}>
        <BarSlider
          label={t('desktop.size')}
          scale={SIZE_SCALE}
          unit="px"
          value={state.size}
          onChange={(size) => session.selectWidth(size)}
        />
      </div>
      <div className="options-bar__end">
        <IconButton label={t('desktop.undo')} disabled={!state.canUndo} onClick={() => session.undo()} icon={<Undo2 size={18} />} />
        <IconButton label={t('desktop.redo')} disabled={!state.canRedo} onClick={() => session.redo()} icon={<Redo2 size={18} />} />
        <span className="options-bar__divider" aria-hidden="true" />
        <IconButton label={t('desktop.hidePanels')} onClick={() => session.setPanelsHidden(true)} icon={<PanelsTopLeft size={18} />} />
      </div>
    </div>
  );
}
