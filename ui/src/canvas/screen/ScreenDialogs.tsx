// The canvas screen's dialogs: the keyboard shortcuts and the stroke refused on a hidden layer.
import * as Dialog from '@radix-ui/react-dialog';
import { useTranslation } from 'react-i18next';
import type { CanvasSession } from '../session';
import { DialogCard, DialogHeader } from '../../common/controls';
import { SHORTCUT_ROWS } from './shortcutRows';
import { useScreen } from './useScreen';
import './ScreenDialogs.css';

export function ShortcutsDialog({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const open = useScreen(session, (s) => s.shortcutsOpen);
  return (
    <DialogCard
      open={open}
      onOpenChange={(next) => session.setShortcutsOpen(next)}
      className="screen-dialog--shortcuts"
      aria-describedby={undefined}
    >
      <DialogHeader title={t('desktop.shortcuts.title')} closeLabel={t('desktop.shortcuts.close')} />
      <dl className="screen-dialog__shortcuts">
        {SHORTCUT_ROWS.map((row) => (
          <div className="screen-dialog__row" key={row.label}>
            <dt>
              <kbd className="screen-dialog__keys">{row.keys}</kbd>
            </dt>
            <dd>
              {t(row.label)}
              {row.aside ? <span className="screen-dialog__aside"> ({t(row.aside)})</span> : null}
            </dd>
          </div>
        ))}
      </dl>
    </DialogCard>
  );
}

export function HiddenLayerDialog({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const state = useScreen(session, (s) => ({
    id: s.hiddenLayerId,
    name: s.layers.find((layer) => layer.id === s.hiddenLayerId)?.name ?? '',
  }));
  return (
    <DialogCard
      open={state.id !== null}
      onOpenChange={(open) => (open ? undefined : session.closeHiddenLayerDialog())}
      className="screen-dialog--small"
    >
      <Dialog.Title className="dialog-title">{t('desktop.hiddenLayer.title')}</Dialog.Title>
      <Dialog.Description className="dialog-text">{t('desktop.hiddenLayer.body', { name: state.name })}</Dialog.Description>
      <div className="dialog-actions">
        <Dialog.Close className="text-button">{t('desktop.hiddenLayer.cancel')}</Dialog.Close>
        <button type="button" className="text-button text-button-primary" onClick={() => session.showHiddenLayer()}>
          {t('desktop.hiddenLayer.show')}
        </button>
      </div>
    </DialogCard>
  );
}
