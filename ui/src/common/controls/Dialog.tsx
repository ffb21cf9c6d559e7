// One dialog look for every screen: a dimmed backdrop and a centred card. Screens give the card's
// width with a class of their own and fill it with Radix's Title, Description and Close.
import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ComponentPropsWithoutRef, ReactNode } from 'react';
import { IconButton } from './IconButton';
import './Dialog.css';
import './TextButton.css';

export interface DialogCardProps extends ComponentPropsWithoutRef<typeof RadixDialog.Content> {
  open: boolean;
  onOpenChange(open: boolean): void;
}

export function DialogCard({ open, onOpenChange, className, ...content }: DialogCardProps) {
  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="dialog-overlay" />
        <RadixDialog.Content className={className ? `dialog ${className}` : 'dialog'} {...content} />
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

/** The dialog's title with a close button at its right. */
export function DialogHeader({ title, closeLabel }: { title: ReactNode; closeLabel: string }) {
  return (
    <header className="dialog-header">
      <RadixDialog.Title className="dialog-title">{title}</RadixDialog.Title>
      <RadixDialog.Close asChild>
        <IconButton label={closeLabel} icon={<X size={16} />} />
      </RadixDialog.Close>
    </header>
  );
}
