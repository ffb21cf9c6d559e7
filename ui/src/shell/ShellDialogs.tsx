// The about and what's-new dialogs, shown over any screen.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogCard } from '../common/controls';
import { useNavigate } from 'react-router';
import { desktopBuildLine, getHost } from '../host/host';
import { newCanvasPath } from '../library/newCanvas';
import { AppIcon } from './AppIcon';
import { WEBSITE_URL } from './links';
import { availableFeatures, currentRelease, featureBodyKey, featureTitleKey, type ReleaseFeature } from './releases';
import { closeShellDialog, openWhatsNew, useShellDialogs } from './dialogState';
import { markWhatsNewSeen } from './whatsNew';
import './ShellDialogs.css';

export const PRODUCT_NAME = 'Scrivel';
/** The about card closes before the news opens, so the two never overlap. */
export const WHATS_NEW_FROM_ABOUT_DELAY_MS = 250;
const TRY_CANVAS = { width: 1080, height: 1920 } as const;

function AboutDialog() {
  const { t } = useTranslation();
  const open = useShellDialogs((state) => state.open === 'about');
  const newsTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(newsTimer.current), []);
  const buildLine = desktopBuildLine();
  const version = currentRelease()?.label;
  return (
    <DialogCard
      open={open}
      onOpenChange={(next) => (next ? undefined : closeShellDialog())}
      className="shell-about"
      aria-describedby={undefined}
    >
      <AppIcon size={72} radius={16} />
      <Dialog.Title className="shell-about-name">{PRODUCT_NAME}</Dialog.Title>
      {buildLine ? (
        <p className="shell-about-build" title={t('about.build')}>
          {buildLine}
        </p>
      ) : (
        version && <p className="shell-about-build">{t('about.version', { version })}</p>
      )}
      <p className="shell-about-credit">{t('about.credit')}</p>
      <button type="button" className="shell-about-link" onClick={() => void getHost().openExternal(WEBSITE_URL)}>
        {t('about.website')}
      </button>
      <div className="dialog-actions dialog-actions-stacked">
        <button
          type="button"
          className="text-button"
          onClick={() => {
            closeShellDialog();
            clearTimeout(newsTimer.current);
            newsTimer.current = setTimeout(openWhatsNew, WHATS_NEW_FROM_ABOUT_DELAY_MS);
          }}
        >
          {t('about.whatsNew')}
        </button>
        <Dialog.Close className="text-button text-button-primary">{t('about.close')}</Dialog.Close>
      </div>
    </DialogCard>
  );
}

function FeatureRow({ feature, onTry }: { feature: ReleaseFeature; onTry(brush: string): void }) {
  const { t } = useTranslation();
  const Icon = feature.icon;
  return (
    <li className="shell-news-feature">
      <span className="shell-news-icon">
        <Icon aria-hidden />
      </span>
      <div className="shell-news-text">
        <h3>{t(featureTitleKey(feature))}</h3>
        <p>{t(featureBodyKey(feature))}</p>
      </div>
      {feature.tryBrush && (
        <button type="button" className="shell-news-try" onClick={() => onTry(feature.tryBrush ?? '')}>
          {t('whatsNew.try')}
        </button>
      )}
    </li>
  );
}

function WhatsNewDialog() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const open = useShellDialogs((state) => state.open === 'whatsNew');
  const release = currentRelease();
  const features = release ? availableFeatures(release) : [];

  function close() {
    markWhatsNewSeen();
    closeShellDialog();
  }

  return (
    <DialogCard
      open={open && release !== undefined}
      onOpenChange={(next) => (next ? undefined : close())}
      className="shell-news"
      aria-describedby={undefined}
    >
      <p className="shell-news-kicker">{t('whatsNew.title')}</p>
      <Dialog.Title className="shell-news-title">
        {t('whatsNew.inVersion', { version: release?.label ?? '' })}
      </Dialog.Title>
      <ul className="shell-news-list">
        {features.map((feature) => (
          <FeatureRow
            key={feature.id}
            feature={feature}
            onTry={(brush) => {
              close();
              void navigate(newCanvasPath(TRY_CANVAS.width, TRY_CANVAS.height, Date.now(), { brush }));
            }}
          />
        ))}
      </ul>
      <div className="dialog-actions">
        <button type="button" className="text-button text-button-primary" onClick={close}>
          {t('whatsNew.continue')}
        </button>
      </div>
    </DialogCard>
  );
}

export function ShellDialogs() {
  return (
    <>
      <AboutDialog />
      <WhatsNewDialog />
    </>
  );
}
