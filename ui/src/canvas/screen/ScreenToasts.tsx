// The canvas screen's notices; a notice with an id replaces the one shown with the same id.
import { useTranslation } from 'react-i18next';
import { ToastStack } from '../../common/toasts/ToastStack';
import type { CanvasSession } from '../session';
import { useScreen } from './useScreen';

export function ScreenToasts({ session }: { session: CanvasSession }) {
  const { t } = useTranslation();
  const toasts = useScreen(session, (s) => s.toasts);
  return <ToastStack toasts={toasts} onDismiss={(serial) => session.dismissToast(serial)} label={t('canvas.toast.region')} />;
}
