// Shown for any address the interface does not know.
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { HOME_ROUTE } from './links';
import './NotFoundScreen.css';

export function NotFoundScreen() {
  const { t } = useTranslation();
  return (
    <main className="not-found">
      <h1 className="not-found-title">{t('notFound.title')}</h1>
      <p className="not-found-message">{t('notFound.message')}</p>
      <Link className="not-found-home" to={HOME_ROUTE} replace>
        {t('notFound.goHome')}
      </Link>
    </main>
  );
}
