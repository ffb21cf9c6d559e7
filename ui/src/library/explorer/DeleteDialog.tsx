// Asks before drawings are deleted for good. Escape cancels; Enter confirms.
import * as Dialog from '@radix-ui/react-dialog';
import { Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import './ExplorerDialogs.css';

export interface DeleteDialogProps {
  count: number;
  onCancel(): void;
  onConfirm(): void;
}

export function DeleteDialog({ count, onCancel, onConfirm }: DeleteDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open onOpenChange={(open) => (open ? undefined : onCancel())}>
      <Dialog.Portal>
        <Dialog.Overlay className="explorer-dialog-overlay" />
        <Dialog.Content
          className="explorer-dialog explorer-dialog-delete"
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              onConfirm();
            }
          }}
        >
          <div className="explorer-dialog-bin" aria-hidden>
            <Trash2 size={22} />
          </div>
          <Dialog.Title className="explorer-dialog-title">{t('explorer.confirmDelete', { count })}</Dialog.Title>
          <Dialog.Description className="explorer-dialog-text">{t('explorer.deleteWarning')}</Dialog.Description>
          <div className="explorer-dialog-actions">
            <Dialog.Close className="explorer-button">{t('explorer.cancel')}</Dialog.Close>
            <button type="button" className="explorer-button explorer-button-danger" autoFocus onClick={onConfirm}>
              {t('explorer.deleteAction')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
