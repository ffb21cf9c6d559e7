// The bar under the canvas: brush, canvas size, rotation and zoom, wired to the view's camera.
import { Maximize, Minus, Plus } from 'lucide-react';
import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { viewCommands, workspace } from '../../engine/workspace';
import { findBrush } from '../brushes';
import { oneDecimal, rotationDegrees } from '../optionScales';
import type { CanvasSession } from '../session';
import { IconButton } from '../../common/controls';
import { useScreen } from './useScreen';
import './StatusBar.css';

export function StatusBar({ session }: { session: CanvasSession }) {
  const { t, i18n } = useTranslation();
  const state = useScreen(session, (s) => ({
    brushId: s.brushId,
    eraser: s.eraser,
    color: s.color,
    width: s.canvasWidth,
    height: s.canvasHeight,
  }));
  const view = useSyncExternalStore(workspace.subscribe, workspace.get);
  const language = i18n.language;
  const integer = new Intl.NumberFormat(language, { maximumFractionDigits: 0 });
  const degrees = oneDecimal(rotationDegrees(view.rotation), language);
  const percent = oneDecimal(view.zoom * 100, language);
  const brushName = state.eraser ? t('desktop.eraser') : (findBrush(state.brushId)?.name ?? state.brushId);
  return (
    <footer className="status-bar" aria-label={t('desktop.statusBar')}>
      <span className="status-bar__brush">
        <span className="status-bar__dot" style={{ background: state.eraser ? 'var(--text-secondary)' : state.color }} />
        {brushName}
      </span>
      <span className="status-bar__size">
        {t('desktop.status.canvasSize', { width: integer.format(state.width), height: integer.format(state.height) })}
      </span>
      <span className="status-bar__view">
        <button
          type="button"
          className="status-bar__text-button"
          aria-label={t('desktop.status.rotation', { degrees })}
          onClick={() => viewCommands.send('resetRotation')}
        >
          {degrees}°
        </button>
        <IconButton label={t('desktop.status.zoomOut')} onClick={() => viewCommands.send('zoomOut')} icon={<Minus size={14} />} />
        <button
          type="button"
          className="status-bar__text-button status-bar__zoom"
          aria-label={t('desktop.status.zoom', { percent })}
          onClick={() => viewCommands.send('actualSize')}
        >
          {percent} %
        </button>
        <IconButton label={t('desktop.status.zoomIn')} onClick={() => viewCommands.send('zoomIn')} icon={<Plus size={14} />} />
        <IconButton label={t('desktop.status.fit')} onClick={() => viewCommands.send('fit')} icon={<Maximize size={14} />} />
      </span>
    </footer>
  );
}
