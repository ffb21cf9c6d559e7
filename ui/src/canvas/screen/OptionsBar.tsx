// The bar above the canvas: colour, opacity, size, undo, redo and hiding the panels.
import { PanelsTopLeft, Redo2, Undo2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { STROKE_SIZE_MAX, STROKE_SIZE_MIN } from '../../engine/strokeSize';
import { OPACITY_SLIDER_MIN, OPACITY_STEP, oneDecimal, positionToSize, sizeToPosition } from '../optionScales';
import type { CanvasSession } from '../session';
import { OptionSlider } from './OptionSlider';
import { ScreenButton } from './ScreenButton';
import { useScreen } from './useScreen';
import './OptionsBar.css';

export const OPACITY_SLIDER_WIDTH = 210;
export const SIZE_SLIDER_WIDTH = 230;
// Fine enough that every half pixel of the quadratic scale has a position.
const SIZE_POSITION_STEP = 0.001;

export function OptionsBar({ session }: { session: CanvasSession }) {
  const { t, i18n } = useTranslation();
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
    <div className="options-bar" role="toolbar" aria-label={t('desktop.tools.label')}>
      <ScreenButton
        label={t('desktop.currentColor', { hex })}
        className="options-bar__swatch"
        pressed={state.colorCardOpen}
        onClick={() => session.setColorCardOpen(!state.colorCardOpen)}
      >
        <span className="options-bar__swatch-fill" style={{ background: state.color }} />
      </ScreenButton>
      <OptionSlider
        label={t('desktop.opacity')}
        width={OPACITY_SLIDER_WIDTH}
        min={OPACITY_SLIDER_MIN}
        max={1}
        step={OPACITY_STEP}
        value={state.opacity}
        valueText={`${Math.round(state.opacity * 100)} %`}
        onChange={(opacity) => session.selectOpacity(opacity)}
      />
      <OptionSlider
        label={t('desktop.size')}
        width={SIZE_SLIDER_WIDTH}
        min={sizeToPosition(STROKE_SIZE_MIN)}
        max={sizeToPosition(STROKE_SIZE_MAX)}
        step={SIZE_POSITION_STEP}
        value={sizeToPosition(state.size)}
        valueText={`${oneDecimal(state.size, i18n.language).replace(/[.,]0$/, '')} px`}
        onChange={(position) => session.selectWidth(positionToSize(position))}
      />
      <div className="options-bar__end">
        <ScreenButton label={t('desktop.undo')} hint="Ctrl+Z" disabled={!state.canUndo} onClick={() => session.undo()}>
          <Undo2 size={18} />
        </ScreenButton>
        <ScreenButton label={t('desktop.redo')} hint="Ctrl+Y" disabled={!state.canRedo} onClick={() => session.redo()}>
          <Redo2 size={18} />
        </ScreenButton>
        <span className="options-bar__divider" aria-hidden="true" />
        <ScreenButton label={t('desktop.hidePanels')} hint="Tab" onClick={() => session.setPanelsHidden(true)}>
          <PanelsTopLeft size={18} />
        </ScreenButton>
      </div>
    </div>
  );
}
