// The one look of short notices: dark pills at the bottom centre that stay two seconds and can be
// swiped away to the left. Each screen keeps its own list and passes it here; a screen with a
// sidebar centres the stack over its content by setting --toast-stack-shift.
import * as Toast from '@radix-ui/react-toast';
import type { ToastItem } from './toastList';
import './ToastStack.css';

export const TOAST_DURATION_MS = 2000;

export interface ToastStackProps {
  toasts: readonly ToastItem[];
  onDismiss(serial: number): void;
  /** The accessible name of the notices' region. */
  label: string;
}

export function ToastStack({ toasts, onDismiss, label }: ToastStackProps) {
  return (
    <Toast.Provider swipeDirection="left" duration={TOAST_DURATION_MS} label={label}>
      {toasts.map((toast) => (
        <Toast.Root
          key={toast.serial}
          className="toast-stack-item"
          onOpenChange={(open) => {
            if (!open) onDismiss(toast.serial);
          }}
        >
          <Toast.Description>{toast.text}</Toast.Description>
        </Toast.Root>
      ))}
      <Toast.Viewport className="toast-stack" />
    </Toast.Provider>
  );
}
