// The right dock: the layers card over the brushes card; it folds to a narrow strip.
import { ChevronsLeft, ChevronsRight } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { CanvasSession } from '../session';
import { IconButton } from '../../common/controls';
import { useScreen } from './useScreen';
import './RightDock.css';

export interface RightDockProps {
  session: CanvasSession;
  layersPanel?: ReactNode;
  brushesPanel?: ReactNode;
}

export function RightDock({ session, layersPanel, brushesPanel }: RightDockProps) {
  const { t } = useTranslation();
  const collapsed = useScreen(session, (s) => s.dockCollapsed);
  if (collapsed) {
    return (
      <aside className="right-dock right-dock--collapsed" aria-label={t('desktop.rightDock')}>
        <IconButton label={t('desktop.expandDock')} onClick={() => session.setDockCollapsed(false)} icon={<ChevronsLeft size={18} />} />
      </aside>
    );
  }
  return (
    <aside className="right-dock" aria-label={t('desktop.rightDock')}>
      <div className="right-dock__header">
        <IconButton label={t('desktop.collapseDock')} onClick={() => session.setDockCollapsed(true)} icon={<ChevronsRight size={18} />} />
      </div>
      <div className="right-dock__layers">{layersPanel}</div>
      <div className="right-dock__brushes">{brushesPanel}</div>
    </aside>
  );
}
