// The left dock: back and the current brush, the tool grid, and the colour card.
import {
  Brush,
  ChevronDown,
  ChevronLeft,
  CircleHelp,
  Eraser,
  Film,
  ImagePlus,
  Lasso,
  PaintBucket,
  Pipette,
  Settings,
  Share,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { findBrush } from '../brushes';
import type { OpenPanel } from '../screenState';
import type { CanvasSession } from '../session';
import { ScreenButton } from './ScreenButton';
import { useScreen } from './useScreen';
import './LeftDock.css';

const ICON = 20;

export interface LeftDockProps {
  session: CanvasSession;
  onBack(): void;
  /** The colour card's content (the colour panel). */
  colorPanel?: ReactNode;
  /** Where the popovers of the grid's tools are anchored: the tile is handed over. */
  renderToolPopover?(panel: OpenPanel, tile: ReactNode): ReactNode;
}

export function LeftDock({ session, onBack, colorPanel, renderToolPopover }: LeftDockProps) {
  const { t } = useTranslation();
  const state = useScreen(session, (s) => ({
    brushId: s.brushId,
    eraser: s.eraser,
    toolMode: s.toolMode,
    openPanel: s.openPanel,
    colorCardOpen: s.colorCardOpen,
  }));
  const brushName = state.eraser ? t('desktop.eraser') : (findBrush(state.brushId)?.name ?? state.brushId);
  const drawing = state.toolMode === 'draw';
  const panelTile = (panel: Exclude<OpenPanel, null>, label: string, icon: ReactNode) => {
    const tile = (
      <ScreenButton
        variant="tile"
        side="right"
        label={label}
        pressed={state.openPanel === panel}
        onClick={() => session.setOpenPanel(state.openPanel === panel ? null : panel)}
      >
        {icon}
      </ScreenButton>
    );
    return renderToolPopover ? renderToolPopover(panel, tile) : tile;
  };
  return (
    <aside className="left-dock" aria-label={t('desktop.tools.label')}>
      <div className="left-dock__top">
        <ScreenButton label={t('desktop.back')} onClick={onBack}>
          <ChevronLeft size={ICON} />
        </ScreenButton>
        <button
          type="button"
          className="left-dock__brush"
          onClick={() => session.setOpenPanel(state.eraser ? 'brushSettings' : 'brushes')}
        >
          <span className="left-dock__brush-name">{brushName}</span>
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="left-dock__card">
        <div className="left-dock__grid" role="group" aria-label={t('desktop.tools.label')}>
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.brush')} hint="B" pressed={drawing && !state.eraser} onClick={() => session.selectBrushTool()}>
            <Brush size={ICON} />
          </ScreenButton>
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.eraser')} hint="E" pressed={drawing && state.eraser} onClick={() => session.selectEraser()}>
            <Eraser size={ICON} />
          </ScreenButton>
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.lasso')} hint="L" pressed={state.toolMode === 'lasso'} onClick={() => session.toggleToolMode('lasso')}>
            <Lasso size={ICON} />
          </ScreenButton>
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.eyedropper')} hint="I" pressed={state.toolMode === 'pick'} onClick={() => session.toggleToolMode('pick')}>
            <Pipette size={ICON} />
          </ScreenButton>
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.fill')} hint="G" pressed={state.toolMode === 'fill'} onClick={() => session.toggleToolMode('fill')}>
            <PaintBucket size={ICON} />
          </ScreenButton>
          {panelTile('animation', t('desktop.tools.animation'), <Film size={ICON} />)}
          {panelTile('importImage', t('desktop.tools.importImage'), <ImagePlus size={ICON} />)}
          {panelTile('settings', t('desktop.tools.settings'), <Settings size={ICON} />)}
          {panelTile('export', t('desktop.tools.export'), <Share size={ICON} />)}
          <ScreenButton variant="tile" side="right" label={t('desktop.tools.shortcuts')} hint="?" onClick={() => session.setShortcutsOpen(true)}>
            <CircleHelp size={ICON} />
          </ScreenButton>
        </div>
      </div>
      <section className="left-dock__card left-dock__color">
        <button
          type="button"
          className="left-dock__card-header"
          aria-expanded={state.colorCardOpen}
          onClick={() => session.setColorCardOpen(!state.colorCardOpen)}
        >
          <span>{t('desktop.colorCard')}</span>
          <ChevronDown size={14} aria-hidden="true" className="left-dock__chevron" />
        </button>
        {state.colorCardOpen ? <div className="left-dock__color-body">{colorPanel}</div> : null}
      </section>
    </aside>
  );
}
