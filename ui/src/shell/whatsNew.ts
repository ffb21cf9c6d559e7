// When the what's-new dialog opens by itself, and which brushes still carry a "New" badge.
import { useEffect } from 'react';
import { storage } from '../common/kv';
import type { StorageAdapter } from '../host/storage';
import { newBrushIds } from '../panels/newBrushes';
import { availableFeatures, currentRelease, WHATS_NEW_VERSION } from './releases';
import { openWhatsNew } from './dialogState';

export const WHATS_NEW_SEEN_KEY = 'whats-new-seen';
/** Lets the explorer settle on screen before a dialog covers it. */
export const WHATS_NEW_DELAY_MS = 600;

/** Whether this release's news has not been shown yet. */
export function shouldShowWhatsNew(store: StorageAdapter = storage()): boolean {
  const seen = store.getNumber(WHATS_NEW_SEEN_KEY);
  return seen === undefined || !(seen >= WHATS_NEW_VERSION);
}

export function markWhatsNewSeen(store: StorageAdapter = storage()): void {
  store.set(WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION);
}

export type WhatsNewStart = 'open' | 'markSeen' | 'nothing';

/**
 * What to do once the explorer is shown: a fresh installation has nothing to compare with, so its
 * release only counts as seen; others see the news when there is something to list.
 */
export function whatsNewAtStart(hasProjects: boolean, store: StorageAdapter = storage()): WhatsNewStart {
  if (!shouldShowWhatsNew(store)) return 'nothing';
  const isFreshInstall = store.getNumber(WHATS_NEW_SEEN_KEY) === undefined && !hasProjects;
  if (isFreshInstall) return 'markSeen';
  const release = currentRelease();
  return release && availableFeatures(release).length > 0 ? 'open' : 'nothing';
}

/**
 * Called by the explorer while it is shown, with whether any project exists. Opens the dialog
 * (or marks a fresh installation's release seen) after a short delay; leaving earlier cancels it.
 */
export function useWhatsNewOnExplorer(hasProjects: boolean | undefined): void {
  useEffect(() => {
    if (hasProjects === undefined) return;
    const timer = setTimeout(() => {
      const start = whatsNewAtStart(hasProjects);
      if (start === 'markSeen') markWhatsNewSeen();
      else if (start === 'open') openWhatsNew();
    }, WHATS_NEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [hasProjects]);
}

/** A brush of the current release's features that the user has not picked yet. */
export function isNewBrush(brushId: string, store: StorageAdapter = storage()): boolean {
  return newBrushIds(store).has(brushId);
}

export { markBrushSeen } from '../panels/panelStore';
