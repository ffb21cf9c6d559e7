// Short notices at the bottom centre: two seconds, swiped away to the left; a notice with an id
// replaces the one shown with the same id.
import * as Toast from '@radix-ui/react-toast';
import { useTranslation } from 'react-i18next';
import type { CanvasSession } from '../session';
import { useScreen } from './useScreen';
import './ScreenToasts.css';

export const TOAST_DURATION_MS = 2000;

export function ScreenToasts({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const toasts = useScreen(session, (s) => s.toasts);
  return (
    <Toast.Provider swipeDirection="left" duration={TOAST_DURATION_MS} label={t('canvas.toast.region')}>
      {toasts.map((toast) => (
        <Toast.Root
          key={toast.serial}
          className="screen-toast"
          onOpenChange={(open) => {
            if (!open) session.dismissToast(toast.serial);
          }}
        >
          <Toast.Description>{toast.text}</Toast.Description>
        </Toast.Root>
      ))}
      <Toast.Viewport className="screen-toast__viewport" />
    </Toast.Provider>
  );
}
