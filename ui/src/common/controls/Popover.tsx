import * as RadixPopover from '@radix-ui/react-popover';
import { useId, type ReactElement, type ReactNode } from 'react';
import './Popover.css';

export interface PopoverProps {
  /** One focusable element that opens the popover. */
  trigger: ReactElement;
  title: ReactNode;
  /** Width in CSS pixels. */
  width: number;
  open?: boolean;
  onOpenChange?(open: boolean): void;
  side?: 'top' | 'right' | 'bottom' | 'left';
  align?: 'start' | 'center' | 'end';
  children: ReactNode;
}

/** A floating card anchored to its trigger, with a title; Escape or a click outside closes it. */
export function Popover({ trigger, title, width, open, onOpenChange, side = 'bottom', align = 'center', children }: PopoverProps) {
  const titleId = useId();
  return (
    <RadixPopover.Root open={open} onOpenChange={onOpenChange}>
      <RadixPopover.Trigger asChild>{trigger}</RadixPopover.Trigger>
      <RadixPopover.Portal>
        <RadixPopover.Content
          className="popover"
          style={{ width }}
          side={side}
          align={align}
          sideOffset={8}
          collisionPadding={12}
          aria-labelledby={titleId}
        >
          <div className="popover-title" id={titleId}>
            {title}
          </div>
          <div className="popover-body">{children}</div>
        </RadixPopover.Content>
      </RadixPopover.Portal>
    </RadixPopover.Root>
  );
}
