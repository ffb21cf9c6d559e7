// Brushes that arrived with the current release. A tile shows a "New" badge for them until the
// user has picked them once.
import { readSeenNewBrushes } from './panelStore';
import type { StorageAdapter } from '../host/storage';
import { storage } from '../common/kv';

/** The brushes of the current release's features (the nature brushes). */
export const CURRENT_RELEASE_BRUSHES: readonly string[] = ['grass', 'rain'];

export function newBrushIds(store: StorageAdapter = storage()): Set<string> {
  const seen = new Set(readSeenNewBrushes(store));
  return new Set(CURRENT_RELEASE_BRUSHES.filter((id) => !seen.has(id)));
}
