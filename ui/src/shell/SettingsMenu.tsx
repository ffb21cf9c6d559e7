// The gear at the bottom of the explorer's sidebar: the interface language and the information
// pages.
import { ChevronDown, ExternalLink, Settings } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { IconButton, Popover } from '../common/controls';
import { getHost } from '../host/host';
import { changeLanguage, currentLanguage } from '../i18n/i18n';
import { LANGUAGES, languageLabel } from '../i18n/languages';
import { LEGAL_ROUTE, PRIVACY_ROUTE, SUPPORT_URL, TERMS_ROUTE } from './links';
import './SettingsMenu.css';

/** The popover closes first, so the page slides in over a settled screen. */
export const PAGE_OPEN_DELAY_MS = 200;

const PAGES = [
  { key: 'settings.privacyPolicy', route: PRIVACY_ROUTE },
  { key: 'settings.termsOfUse', route: TERMS_ROUTE },
  { key: 'settings.legalNotice', route: LEGAL_ROUTE },
] as const;

export function SettingsMenu() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [languagesShown, setLanguagesShown] = useState(false);
  const pageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(pageTimer.current), []);
  const language = currentLanguage();

  function onOpenChange(next: boolean) {
    setOpen(next);
    if (!next) setLanguagesShown(false);
  }

  function openPage(route: string) {
    onOpenChange(false);
    clearTimeout(pageTimer.current);
    pageTimer.current = setTimeout(() => void navigate(route), PAGE_OPEN_DELAY_MS);
  }

  return (
    <Popover
      trigger={<IconButton label={t('settings.title')} icon={<Settings />} className="settings-menu-trigger" />}
      title={t('settings.title')}
      width={320}
      open={open}
      onOpenChange={onOpenChange}
      side="top"
      align="start"
    >
      <div className="settings-menu-group">
        <button
          type="button"
          className="settings-menu-row"
          aria-expanded={languagesShown}
          onClick={() => setLanguagesShown((shown) => !shown)}
        >
          <span className="settings-menu-row-label">{t('settings.language')}</span>
          <span className="settings-menu-row-value" lang={language}>
            {languageLabel(language)}
          </span>
          <ChevronDown className="settings-menu-chevron" aria-hidden data-open={languagesShown || undefined} />
        </button>
        {languagesShown && (
          <div role="radiogroup" aria-label={t('settings.language')} className="settings-menu-languages">
            {LANGUAGES.map(({ code, label }) => (
              <button
                key={code}
                type="button"
                role="radio"
                aria-checked={code === language}
                lang={code}
                className="settings-menu-language"
                onClick={() => changeLanguage(code)}
              >
                <span className="settings-menu-dot" aria-hidden />
                {label}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="settings-menu-group">
        {PAGES.map(({ key, route }) => (
          <button key={route} type="button" className="settings-menu-row" onClick={() => openPage(route)}>
            <span className="settings-menu-row-label">{t(key)}</span>
          </button>
        ))}
        <button
          type="button"
          className="settings-menu-row"
          onClick={() => {
            onOpenChange(false);
            void getHost().openExternal(SUPPORT_URL);
          }}
        >
          <span className="settings-menu-row-label">{t('settings.contactSupport')}</span>
          <ExternalLink className="settings-menu-external" aria-hidden />
        </button>
      </div>
    </Popover>
  );
}

