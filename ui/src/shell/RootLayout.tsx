// The frame around every screen: it waits for the interface fonts, then shows the current route
// with the overlays that live above all screens, and tells the host the interface can be shown.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Outlet } from 'react-router';
import { ToastStack } from '../common/toasts/ToastStack';
import { ShellDialogs } from './ShellDialogs';
import { ShellReadySignal, type PageSignals } from './shellReady';
import { dismissToast, useShellToasts } from './toasts';
import './RootLayout.css';

/** The three weights the interface uses; the variable font serves all three from one file. */
export const SHELL_FONT_FACES = ['400 1em "Inter Variable"', '500 1em "Inter Variable"', '600 1em "Inter Variable"'];
/** A font that never settles must not keep the window hidden: show it with fallback fonts. */
export const FONT_WAIT_LIMIT_MS = 3_000;
/** Where the export flow shows its status pill, above every screen. */
export const EXPORT_STATUS_SLOT_ID = 'export-status-slot';

export async function loadShellFonts(fonts: FontFaceSet | undefined = globalThis.document?.fonts): Promise<void> {
  if (!fonts) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, FONT_WAIT_LIMIT_MS)));
  const loads = Promise.allSettled(SHELL_FONT_FACES.map((face) => fonts.load(face))).then(() => undefined);
  await Promise.race([loads, limit]);
  clearTimeout(timer);
}

function ShellToasts() {
  const { t } = useTranslation();
  const toasts = useShellToasts((state) => state.toasts);
  return <ToastStack toasts={toasts} onDismiss={dismissToast} label={t('canvas.toast.region')} />;
}

export interface RootLayoutProps {
  loadFonts?: () => Promise<void>;
  signals?: PageSignals;
}

export function RootLayout({ loadFonts = loadShellFonts, signals }: RootLayoutProps) {
  const [fontsSettled, setFontsSettled] = useState(false);
  useEffect(() => {
    let mounted = true;
    void loadFonts()
      .catch(() => undefined)
      .then(() => mounted && setFontsSettled(true));
    return () => {
      mounted = false;
    };
  }, [loadFonts]);
  if (!fontsSettled) return null;
  return (
    <>
      <Outlet />
      <div id={EXPORT_STATUS_SLOT_ID} className="shell-export-status" />
      <ShellToasts />
      <ShellDialogs />
      <ShellReadySignal signals={signals} />
    </>
  );
}
