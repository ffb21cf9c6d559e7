// Asks before drawings are deleted for good. Escape cancels; Enter confirms.
import * as Dialog from '@radix-ui/react-dialog';
import { Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { DialogCard } from '../../common/controls';
import './ExplorerDialogs.css';

export interface DeleteDialogProps {
  count: number;
  onCancel(): void;
  onConfirm(): void;
}

export function DeleteDialog({ count, onCancel, onConfirm }: DeleteDialogProps) {
  const { t } = useTranslation();
  return (
    <DialogCard
      open
      onOpenChange={(open) => (open ? undefined : onCancel())}
      className="explorer-dialog-delete"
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
      <Dialog.Title className="dialog-title">{t('explorer.confirmDelete', { count })}</Dialog.Title>
      <Dialog.Description className="dialog-text">{t('explorer.deleteWarning')}</Dialog.Description>
      <div className="dialog-actions dialog-actions-even">
        <Dialog.Close className="text-button">{t('explorer.cancel')}</Dialog.Close>
        <button type="button" className="text-button text-button-danger" autoFocus onClick={onConfirm}>
          {t('explorer.deleteAction')}
        </button>
      </div>
    </DialogCard>
  );
}
