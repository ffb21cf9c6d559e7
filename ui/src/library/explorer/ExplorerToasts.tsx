// Short notices at the bottom centre of the explorer, two seconds each.
import * as Toast from '@radix-ui/react-toast';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './ExplorerToasts.css';

const TOAST_DURATION_MS = 2000;

export interface ExplorerToast {
  serial: number;
  text: string;
}

export function useToasts() {
  const [toasts, setToasts] = useState<ExplorerToast[]>([]);
  const serial = useRef(0);
  const toast = useCallback((text: string) => {
    serial.current += 1;
    const next = { serial: serial.current, text };
    // One notice at a time: a new one replaces what is shown.
    setToasts([next]);
  }, []);
  const dismiss = useCallback((done: number) => setToasts((list) => list.filter((item) => item.serial !== done)), []);
  return { toasts, toast, dismiss };
}

export function ExplorerToasts({ toasts, onDismiss }: { toasts: readonly ExplorerToast[]; onDismiss(serial: number): void }) {
  const { t } = useTranslation();
  return (
    <Toast.Provider swipeDirection="down" duration={TOAST_DURATION_MS} label={t('library.toasts')}>
      {toasts.map((item) => (
        <Toast.Root
          key={item.serial}
          className="explorer-toast"
          onOpenChange={(open) => {
            if (!open) onDismiss(item.serial);
          }}
        >
          <Toast.Description>{item.text}</Toast.Description>
        </Toast.Root>
      ))}
      <Toast.Viewport className="explorer-toast-viewport" />
    </Toast.Provider>
  );
}
