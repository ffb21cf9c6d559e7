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
import type { ReactElement, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { findBrush } from '../brushes';
import type { OpenPanel } from '../screenState';
import type { CanvasSession } from '../session';
import { DockCard, IconButton } from '../../common/controls';
import { useScreen } from './useScreen';
import './LeftDock.css';

const ICON = 20;

export interface LeftDockProps {
  session: CanvasSession;
  onBack(): void;
  /** The colour card's content (the colour panel). */
  colorPanel?: ReactNode;
  /** The tile with its popover or panel around it; null when that tool has none yet. */
  renderToolPopover?(panel: OpenPanel, tile: ReactElement): ReactNode | null;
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
      <IconButton
        className="screen-tile"
        label={label}
        pressed={state.openPanel === panel}
        onClick={() => session.setOpenPanel(state.openPanel === panel ? null : panel)}
        icon={icon}
      />
    );
    // A tool whose panel is not there yet shows, but cannot be chosen.
    return renderToolPopover?.(panel, tile) ?? <IconButton className="screen-tile" label={label} disabled icon={icon} />;
  };
  return (
    <aside className="left-dock" aria-label={t('desktop.leftDock')}>
      <div className="left-dock__top">
        <IconButton label={t('desktop.back')} onClick={onBack} icon={<ChevronLeft size={ICON} />} />
        <button
          type="button"
          className="left-dock__brush"
          onClick={() => session.showCurrentBrush()}
        >
          <span className="left-dock__brush-name">{brushName}</span>
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="left-dock__card">
        <div className="left-dock__grid" role="group" aria-label={t('desktop.tools.label')}>
          <IconButton label={t('desktop.tools.brush')} pressed={drawing && !state.eraser} selected={drawing && !state.eraser} onClick={() => session.selectBrushTool()} className="screen-tile" icon={<Brush size={ICON} />} />
          <IconButton label={t('desktop.tools.eraser')} pressed={drawing && state.eraser} selected={drawing && state.eraser} onClick={() => session.selectEraser()} className="screen-tile" icon={<Eraser size={ICON} />} />
          <IconButton label={t('desktop.tools.lasso')} pressed={state.toolMode === 'lasso'} selected={state.toolMode === 'lasso'} onClick={() => session.toggleToolMode('lasso')} className="screen-tile" icon={<Lasso size={ICON} />} />
          <IconButton label={t('desktop.tools.eyedropper')} pressed={state.toolMode === 'pick'} selected={state.toolMode === 'pick'} onClick={() => session.toggleToolMode('pick')} className="screen-tile" icon={<Pipette size={ICON} />} />
          <IconButton label={t('desktop.tools.fill')} pressed={state.toolMode === 'fill'} selected={state.toolMode === 'fill'} onClick={() => session.toggleToolMode('fill')} className="screen-tile" icon={<PaintBucket size={ICON} />} />
          {panelTile('animation', t('desktop.tools.animation'), <Film size={ICON} />)}
          {panelTile('importImage', t('desktop.tools.importImage'), <ImagePlus size={ICON} />)}
          {panelTile('settings', t('desktop.tools.settings'), <Settings size={ICON} />)}
          {panelTile('export', t('desktop.tools.export'), <Share size={ICON} />)}
          <IconButton label={t('desktop.tools.shortcuts')} onClick={() => session.setShortcutsOpen(true)} className="screen-tile" icon={<CircleHelp size={ICON} />} />
        </div>
      </div>
      <DockCard
        title={t('desktop.colorCard')}
        className="left-dock__color"
        expanded={state.colorCardOpen}
        onExpandedChange={(open) => session.setColorCardOpen(open)}
      >
        <div className="left-dock__color-body">{colorPanel}</div>
      </DockCard>
    </aside>
  );
}
