// Bars that float over the canvas: the lasso's selection actions, the image placement and the
// eyedropper's loupe.
import { Check, ClipboardPaste, Copy, Move3d, RotateCcw, RotateCw, Scaling, Scissors, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { Loupe } from '../screenState';
import type { CanvasSession } from '../session';
import { IconButton } from '../../common/controls';
import { useScreen } from './useScreen';
import './FloatingBars.css';

export function LassoBar({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const state = useScreen(session, (s) => ({
    shown: s.toolMode === 'lasso',
    hasSelection: s.hasSelection,
    hasClipboard: s.hasClipboard,
    selectionTool: s.selectionTool,
  }));
  if (!state.shown) return null;
  const none = !state.hasSelection;
  return (
    <div className="floating-bar floating-bar--top" role="toolbar" aria-label={t('desktop.lasso.label')}>
      <IconButton label={t('desktop.lasso.copy')} disabled={none} onClick={() => session.copySelection()} icon={<Copy size={17} />} />
      <IconButton label={t('desktop.lasso.paste')} disabled={!state.hasClipboard} onClick={() => session.pasteClipboard()} icon={<ClipboardPaste size={17} />} />
      <IconButton
        label={t('desktop.lasso.transform')}
        disabled={none}
        pressed={state.selectionTool === 'transform'}
        onClick={() => session.chooseSelectionTool('transform')} icon={<Scaling size={17} />} />
      <IconButton
        label={t('desktop.lasso.distort')}
        disabled={none}
        pressed={state.selectionTool === 'distort'}
        onClick={() => session.chooseSelectionTool('distort')} icon={<Move3d size={17} />} />
      <IconButton label={t('desktop.lasso.cut')} disabled={none} onClick={() => session.cutSelection()} icon={<Scissors size={17} />} />
      <span className="floating-bar__divider" aria-hidden="true" />
      <button type="button" className="floating-bar__done" onClick={() => session.finishLasso()}>
        {t('desktop.lasso.done')}
      </button>
    </div>
  );
}

export function PlacementBar({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const importing = useScreen(session, (s) => s.importingImage);
  if (!importing) return null;
  return (
    <div className="floating-bar floating-bar--bottom" role="toolbar" aria-label={t('desktop.placement.label')}>
      <IconButton label={t('desktop.placement.rotateLeft')} onClick={() => session.rotateImportedImage(-1)} icon={<RotateCcw size={17} />} />
      <IconButton label={t('desktop.placement.rotateRight')} onClick={() => session.rotateImportedImage(1)} icon={<RotateCw size={17} />} />
      <span className="floating-bar__divider" aria-hidden="true" />
      <IconButton label={t('desktop.placement.cancel')} onClick={() => session.cancelImportedImage()} icon={<X size={17} />} />
      <IconButton label={t('desktop.placement.confirm')} className="floating-bar__confirm" onClick={() => session.commitImportedImage()} icon={<Check size={17} />} />
    </div>
  );
}

export const LOUPE_SIZE = 92;
export const LOUPE_GAP = 20;

/** Above the pointer with a gap, or below it when there is no room above. */
export function loupePosition(loupe: Pick<Loupe, 'x' | 'y'>): { left: number; top: number } {
  const above = loupe.y - LOUPE_GAP - LOUPE_SIZE;
  return { left: loupe.x - LOUPE_SIZE / 2, top: above >= 0 ? above : loupe.y + LOUPE_GAP };
}

export function EyedropperLoupe({ session }: { session: CanvasSession }) {
  const loupe = useScreen(session, (s) => s.loupe);
  if (!loupe) return null;
  const { left, top } = loupePosition(loupe);
  return (
    <div className="floating-loupe" style={{ transform: `translate(${left}px, ${top}px)` }} aria-hidden="true">
      <span className="floating-loupe__half" style={{ background: loupe.color }} />
      <span className="floating-loupe__half" style={{ background: loupe.previous }} />
    </div>
  );
}
