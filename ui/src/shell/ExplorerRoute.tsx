// The explorer as the shell shows it: with the product logo (the about card) at the top of its
// sidebar, the settings at the bottom, and the release news once it has been seen a moment.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ExplorerScreen } from '../library/explorer/ExplorerScreen';
import { pageLibrary } from '../library/pageLibrary';
import { AppIcon } from './AppIcon';
import { openAbout } from './dialogState';
import { PRODUCT_NAME } from './ShellDialogs';
import { SettingsMenu } from './SettingsMenu';
import { useWhatsNewOnExplorer } from './whatsNew';
import './ExplorerRoute.css';

function ProductLogo() {
  const { t } = useTranslation();
  return (
    <button type="button" className="product-logo" aria-label={t('library.about')} onClick={openAbout}>
      <AppIcon size={28} radius={8} />
      <span className="product-logo-name" aria-hidden>
        {PRODUCT_NAME}
      </span>
    </button>
  );
}

export function ExplorerRoute() {
  const [hasProjects] = useState(() => pageLibrary().listProjects().length > 0);
  useWhatsNewOnExplorer(hasProjects);
  return <ExplorerScreen logo={<ProductLogo />} settings={<SettingsMenu />} />;
}
