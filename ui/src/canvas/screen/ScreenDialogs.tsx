// The canvas screen's dialogs: the keyboard shortcuts and the stroke refused on a hidden layer.
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { CanvasSession } from '../session';
import { IconButton } from '../../common/controls';
import { SHORTCUT_ROWS } from './shortcutRows';
import { useScreen } from './useScreen';
import './ScreenDialogs.css';

export function ShortcutsDialog({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const open = useScreen(session, (s) => s.shortcutsOpen);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => session.setShortcutsOpen(next)}>
      <Dialog.Portal>
        <Dialog.Overlay className="screen-dialog__overlay" />
        <Dialog.Content className="screen-dialog screen-dialog--shortcuts" aria-describedby={undefined}>
          <header className="screen-dialog__header">
            <Dialog.Title className="screen-dialog__title">{t('desktop.shortcuts.title')}</Dialog.Title>
            <Dialog.Close asChild>
              <IconButton label={t('desktop.shortcuts.close')} icon={<X size={16} />} />
            </Dialog.Close>
          </header>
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
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function HiddenLayerDialog({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const state = useScreen(session, (s) => ({
    id: s.hiddenLayerId,
    name: s.layers.find((layer) => layer.id === s.hiddenLayerId)?.name ?? '',
  }));
  return (
    <Dialog.Root open={state.id !== null} onOpenChange={(open) => (open ? undefined : session.closeHiddenLayerDialog())}>
      <Dialog.Portal>
        <Dialog.Overlay className="screen-dialog__overlay" />
        <Dialog.Content className="screen-dialog screen-dialog--small">
          <Dialog.Title className="screen-dialog__title">{t('desktop.hiddenLayer.title')}</Dialog.Title>
          <Dialog.Description className="screen-dialog__body">
            {t('desktop.hiddenLayer.body', { name: state.name })}
          </Dialog.Description>
          <div className="screen-dialog__actions">
            <Dialog.Close className="screen-dialog__button">{t('desktop.hiddenLayer.cancel')}</Dialog.Close>
            <button
              type="button"
              className="screen-dialog__button screen-dialog__button--primary"
              onClick={() => session.showHiddenLayer()}
            >
              {t('desktop.hiddenLayer.show')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
