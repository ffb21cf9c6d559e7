// The explorer's notices, one at a time: a new one replaces what is shown.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ToastItem } from '../../common/toasts/toastList';
import { ToastStack } from '../../common/toasts/ToastStack';

export function useToasts() {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const serial = useRef(0);
  const toast = useCallback((text: string) => {
    serial.current += 1;
    setToasts([{ serial: serial.current, text }]);
  }, []);
  const dismiss = useCallback((done: number) => setToasts((list) => list.filter((item) => item.serial !== done)), []);
  return { toasts, toast, dismiss };
}

export function ExplorerToasts({ toasts, onDismiss }: { toasts: readonly ToastItem[]; onDismiss(serial: number): void }) {
  const { t } = useTranslation();
  return <ToastStack toasts={toasts} onDismiss={onDismiss} label={t('library.toasts')} />;
}
